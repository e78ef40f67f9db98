// An axis-aligned rectangle of the UI and the settings, with y growing
// upwards: width is right - left, height top - bottom.
#pragma once

#include "kzsd.h"
#include "kzstdtypes.h"

#include <ostream>

template <class Type>
class KZRectBase
{
public:
    static const KZRectBase null;

    constexpr KZRectBase() = default;
    constexpr KZRectBase(Type left, Type top, Type right, Type bottom)
        : mLeft(left), mTop(top), mRight(right), mBottom(bottom)
    {
    }

    Type getWidth() const { return mRight - mLeft; }
    Type getHeight() const { return mTop - mBottom; }

    // An array of four integers: left, top, right, bottom.
    KZSD getValue() const
    {
        KZSD sd;
        sd[0] = S32(mLeft);
        sd[1] = S32(mTop);
        sd[2] = S32(mRight);
        sd[3] = S32(mBottom);
        return sd;
    }
    // Elements 0 to 3 as integers; missing ones read as 0.
    void setValue(const KZSD& sd)
    {
        mLeft = Type(sd[0].asInteger());
        mTop = Type(sd[1].asInteger());
        mRight = Type(sd[2].asInteger());
        mBottom = Type(sd[3].asInteger());
    }

    bool operator==(const KZRectBase&) const = default;

    Type mLeft = 0;
    Type mTop = 0;
    Type mRight = 0;
    Type mBottom = 0;
};

template <class Type>
constexpr KZRectBase<Type> KZRectBase<Type>::null{};

// "{ L left B bottom W width H height }"
template <class Type>
std::ostream& operator<<(std::ostream& out, const KZRectBase<Type>& rect)
{
    return out << "{ L " << rect.mLeft << " B " << rect.mBottom << " W " << rect.getWidth() << " H "
               << rect.getHeight() << " }";
}

using KZRect = KZRectBase<S32>;
