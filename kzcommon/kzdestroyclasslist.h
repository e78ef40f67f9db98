// Class clean-ups, fired when the application disconnects from the grid.
#pragma once

#include "kzcallbackregistry.h"
#include "kzsingleton.h"

class KZDestroyClassList : public KZCallbackRegistry, public KZSingleton<KZDestroyClassList>
{
    KZSINGLETON_EMPTY_CTOR(KZDestroyClassList);
};
