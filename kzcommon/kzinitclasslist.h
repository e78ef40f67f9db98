// Class initialisers, fired once while the application initialises.
#pragma once

#include "kzcallbackregistry.h"
#include "kzsingleton.h"

class KZInitClassList : public KZCallbackRegistry, public KZSingleton<KZInitClassList>
{
    KZSINGLETON_EMPTY_CTOR(KZInitClassList);
};
