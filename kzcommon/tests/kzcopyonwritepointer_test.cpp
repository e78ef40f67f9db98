#include "kzcopyonwritepointer.h"

#include "kzrefcount.h"

#include <gtest/gtest.h>

namespace
{
    struct Value : public KZRefCount
    {
        explicit Value(int value) : mValue(value) {}
        int mValue;
    };
}

TEST(KZCopyOnWritePointer, WritingCopiesOnlyASharedObject)
{
    KZCopyOnWritePointer<Value> first = new Value(1);
    Value* original = first.get();
    EXPECT_EQ(first.write(), original);

    KZCopyOnWritePointer<Value> second = first;
    Value* written = second.write();
    EXPECT_NE(written, original);
    written->mValue = 2;
    EXPECT_EQ(first->mValue, 1);
    EXPECT_EQ(original->getNumRefs(), 1);
    EXPECT_EQ(written->getNumRefs(), 1);

    KZCopyOnWritePointer<Value> empty;
    EXPECT_EQ(empty.write(), nullptr);
}
