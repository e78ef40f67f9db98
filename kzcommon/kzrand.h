// General-purpose random numbers (particles, gestures, simulated packet loss,
// ...). Each thread draws from its own generator, seeded from the system's
// random source at the thread's first draw; nothing is shared or locked.
// Not for secrets: identifiers come from KZUUID::generate.
#pragma once

#include "kzstdtypes.h"

// [0, 1); never 1.0.
F32 kz_frand();
// Between 0 and the bound: [0, bound) for a positive bound, (bound, 0] for a
// negative one, always 0 for 0.
F32 kz_frand(F32 bound);
// [0, 2147483646].
S32 kz_rand();
// 0 to bound - 1 for a positive bound, bound + 1 to 0 for a negative one,
// always 0 for 0.
S32 kz_rand(S32 bound);
