#include "kzhandle.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    class Target : public KZHandleProvider<Target>
    {
    public:
        virtual ~Target() = default;
        int mValue = 0;
    };

    // Laid out so that the Target part does not start the object.
    struct Padding
    {
        virtual ~Padding() = default;
        long mPadding[4] = {};
    };

    class Derived : public Padding, public Target
    {
    };
}

TEST(KZHandle, DefaultHandleReadsNull)
{
    EXPECT_EQ(KZHandle<Target>().get(), nullptr);
}

TEST(KZHandle, HandleReadsNullAfterItsTargetDies)
{
    auto target = std::make_unique<Target>();
    const KZHandle<Target> handle = target->getHandle();
    const KZHandle<Target> copy = handle;
    EXPECT_EQ(handle.get(), target.get());
    EXPECT_EQ(copy.get(), target.get());

    target.reset();
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(KZHandle, OutlivingHandleIsTheLastToReleaseTheTombStone)
{
    auto handle = std::make_unique<KZHandle<Target>>();
    {
        Target target;
        *handle = target.getHandle();
    }
    EXPECT_EQ(handle->get(), nullptr);
    handle.reset();
}

TEST(KZHandle, SecondRequestSharesTheTombStone)
{
    Target target;
    const KZHandle<Target> first = target.getHandle();
    const KZHandle<Target> second = target.getHandle();
    EXPECT_EQ(first.get(), &target);
    EXPECT_EQ(second.get(), &target);
}

TEST(KZHandle, RebindingTheRootKillsEarlierHandles)
{
    Target a;
    Target b;
    KZRootHandle<Target> root;
    root.bind(&a);
    const KZHandle<Target> toA = root;
    root.bind(&b);
    const KZHandle<Target> toB = root;
    EXPECT_EQ(toA.get(), nullptr);
    EXPECT_EQ(toB.get(), &b);
}

TEST(KZHandle, DerivedHandleFindsTheWholeObject)
{
    auto derived = std::make_unique<Derived>();
    const KZHandle<Derived> handle = derived->getDerivedHandle<Derived>();
    const KZHandle<Target> base = derived->getHandle();
    EXPECT_EQ(handle.get(), derived.get());
    EXPECT_EQ(base.get(), static_cast<Target*>(derived.get()));
    derived.reset();
    EXPECT_EQ(handle.get(), nullptr);
}

TEST(KZHandle, CopiedObjectHandsOutItsOwnHandles)
{
    auto original = std::make_unique<Target>();
    const KZHandle<Target> toOriginal = original->getHandle();
    Target copy = *original;
    EXPECT_EQ(copy.getHandle().get(), &copy);
    original.reset();
    EXPECT_EQ(toOriginal.get(), nullptr);
    EXPECT_EQ(copy.getHandle().get(), &copy);
}
