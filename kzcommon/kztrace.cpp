#include "kztrace.h"

namespace KZTrace
{
    StatBase::StatBase(const char* name, const char* description)
        : mName(name), mDescription(description ? description : "")
    {
    }

    StatBase::~StatBase() = default;
}
