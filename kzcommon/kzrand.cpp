#include "kzrand.h"

#include "kzuuid.h"

#include <boost/random/lagged_fibonacci.hpp>

#include <cmath>

namespace
{
    // Lags 2281 and 1252, 48 random bits per double in [0, 1). About 18 KB of
    // state per thread, built on the thread's first draw.
    boost::random::lagged_fibonacci2281& threadGenerator()
    {
        thread_local boost::random::lagged_fibonacci2281 generator(KZUUID::getRandomSeed());
        return generator;
    }

    F64 drawDouble()
    {
        F64 value = threadGenerator()();
        if (value < 0.0 || value >= 1.0)
        {
            value = std::fmod(value, 1.0);
        }
        return value;
    }

    // Narrowing can round a value just below 1 up to 1.0f, which wraps to 0.
    F32 drawFloat()
    {
        F32 value = static_cast<F32>(threadGenerator()());
        if (value < 0.0f || value >= 1.0f)
        {
            value = std::fmod(value, 1.0f);
        }
        return value;
    }
}

F32 kz_frand()
{
    return drawFloat();
}

F32 kz_frand(F32 bound)
{
    const F32 value = drawFloat() * bound;
    if (bound > 0.0f)
    {
        return value < bound ? value : 0.0f;
    }
    return value > bound ? value : 0.0f;
}

S32 kz_rand()
{
    return kz_rand(2147483647);
}

S32 kz_rand(S32 bound)
{
    const S32 value = static_cast<S32>(drawDouble() * bound);
    return value == bound ? 0 : value;
}
