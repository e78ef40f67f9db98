// Predicates over up to five yes/no facts, and rules that accept or reject
// them.
//
// A Value and a Rule are both sets of combinations of the facts, one bit per
// combination: bit i stands for the combination in which fact n holds exactly
// when bit n of i is set. A Value starts with every combination (nothing
// known yet) and narrows as facts are set; a Rule accepts a Value when the
// two sets share a combination. So a rule never rejects a value for a fact the
// value leaves open.
//
// The facts are the enumerators 0 to 4 of the ENUM argument.
#pragma once

#include "kzstdtypes.h"

namespace KZPredicate
{
    // For each fact, the set of combinations in which it holds.
    inline constexpr U32 cPredicateFlagsFromEnum[5] = {
        0xAAAAAAAA, 0xCCCCCCCC, 0xF0F0F0F0, 0xFF00FF00, 0xFFFF0000,
    };

    template <typename ENUM>
    class Value
    {
    public:
        Value() = default;
        Value(ENUM fact, bool holds = true) { set(fact, holds); }

        // Moves every combination to its partner that agrees with the fact:
        // the combinations that disagree are shifted onto the ones that agree.
        void set(ENUM fact, bool holds = true)
        {
            const U32 mask = maskOf(fact);
            const U32 shift = 1u << static_cast<U32>(fact);
            if (holds)
                mFlags = (mFlags & mask) | ((mFlags & ~mask) << shift);
            else
                mFlags = (mFlags & ~mask) | ((mFlags & mask) >> shift);
        }

        U32 flags() const { return mFlags; }

    private:
        static U32 maskOf(ENUM fact) { return cPredicateFlagsFromEnum[static_cast<U32>(fact)]; }

        U32 mFlags = 0xFFFFFFFF;
    };

    template <typename ENUM>
    class Rule
    {
    public:
        // Accepts everything.
        Rule() = default;
        // Accepts the values in which the fact holds (or is left open).
        Rule(ENUM fact) : mRequirements(cPredicateFlagsFromEnum[static_cast<U32>(fact)]) {}

        bool check(const Value<ENUM>& value) const { return (mRequirements & value.flags()) != 0; }

        // True when the rule accepts combinations both with and without the
        // fact, i.e. the fact alone decides nothing.
        bool isAmbivalent(ENUM fact) const
        {
            const U32 mask = cPredicateFlagsFromEnum[static_cast<U32>(fact)];
            return (mRequirements & mask) != 0 && (mRequirements & ~mask) != 0;
        }

        // True when some combination the rule accepts has the fact.
        bool admits(ENUM fact) const
        {
            return (mRequirements & cPredicateFlagsFromEnum[static_cast<U32>(fact)]) != 0;
        }

        U32 flags() const { return mRequirements; }

        friend Rule operator&&(const Rule& left, const Rule& right)
        {
            return Rule(left.mRequirements & right.mRequirements, 0);
        }
        friend Rule operator||(const Rule& left, const Rule& right)
        {
            return Rule(left.mRequirements | right.mRequirements, 0);
        }
        friend Rule operator!(const Rule& rule) { return Rule(~rule.mRequirements, 0); }

    private:
        Rule(U32 requirements, int) : mRequirements(requirements) {}

        U32 mRequirements = 0xFFFFFFFF;
    };
}
