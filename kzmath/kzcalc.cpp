#include "kzcalc.h"

#include <algorithm>
#include <cctype>

namespace
{
    struct NamedConstant
    {
        const char* name;
        F32 value;
    };

    constexpr NamedConstant kConstants[] = {
        {"PI", 3.1415927f},
        {"TWO_PI", 6.2831855f},
        {"PI_BY_TWO", 1.5707964f},
        {"SQRT_TWO_PI", 2.5066283f},
        {"SQRT2", 1.4142135f},
        {"SQRT3", 1.7320508f},
        {"DEG_TO_RAD", 0.017453292f},
        {"RAD_TO_DEG", 57.29578f},
        {"GRAVITY", -9.8f},
    };
}

KZCalc* KZCalc::sInstance = nullptr;

KZCalc::KZCalc()
{
    for (const NamedConstant& constant : kConstants)
        mConstants[constant.name] = constant.value;
}

KZCalc* KZCalc::getInstance()
{
    if (!sInstance)
        sInstance = new KZCalc;
    return sInstance;
}

void KZCalc::cleanUp()
{
    delete sInstance;
    sInstance = nullptr;
}

void KZCalc::setVar(const std::string& name, F32 value)
{
    mVariables[name] = value;
}

void KZCalc::clearVar(const std::string& name)
{
    mVariables.erase(name);
}

void KZCalc::clearAllVariables()
{
    mVariables.clear();
}

bool KZCalc::evalString(const std::string& expression, F32& result)
{
    std::string upper = expression;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    mLastErrorPos = 0;

    KZCalcParser parser(result, &mConstants, &mVariables);
    size_t stopped = 0;
    bool matched = false;
    try
    {
        matched = parser.parse(upper, stopped);
    }
    catch (const KZCalcParser::Error& error)
    {
        mLastErrorPos = error.position;
        KZ_INFOS() << "Calc parser exception: " << error.message << " at " << error.position
                   << " in expression: " << expression << KZ_ENDL;
        return false;
    }

    KZ_DEBUGS() << "Math expression: " << expression << " = " << result << KZ_ENDL;
    if (matched && stopped == upper.size())
        return true;
    mLastErrorPos = stopped;
    KZ_INFOS() << "Unhandled syntax error at " << stopped << " in expression: " << expression << KZ_ENDL;
    return false;
}
