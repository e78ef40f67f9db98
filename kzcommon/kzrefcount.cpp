#include "kzrefcount.h"

#include "kzerror.h"

// These checks run in the base destructors, after the derived parts are gone.

KZRefCount::~KZRefCount()
{
    if (mRef != 0 && mRef != RELEASED)
    {
        KZ_ERRS() << "deleting non-zero reference" << KZ_ENDL;
    }
}

KZThreadSafeRefCount::~KZThreadSafeRefCount()
{
    const S32 count = mRef;
    if (count != 0)
    {
        KZ_ERRS() << "deleting referenced object mRef = " << count << KZ_ENDL;
    }
}

KZResponder::~KZResponder() = default;
