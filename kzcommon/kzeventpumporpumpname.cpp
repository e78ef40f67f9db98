#include "kzeventpumporpumpname.h"

#include "kzeventpumps.h"

KZEventPumpOrPumpName::KZEventPumpOrPumpName(const std::string& name)
    : mPump(&KZEventPumps::getInstance()->obtain(name))
{
}
