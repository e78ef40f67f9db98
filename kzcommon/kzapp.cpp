#include "kzapp.h"

#include <unistd.h>

S32 KZApp::getPid()
{
    return static_cast<S32>(getpid());
}
