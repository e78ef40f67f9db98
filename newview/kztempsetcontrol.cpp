#include "kztempsetcontrol.h"

#include "kzviewercontrol.h"

bool tempSetControl(const std::string& name, const std::string& value)
{
    KZControlVariablePtr control;
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
    {
        const std::string groupName = name.substr(0, dot);
        const std::string settingName = name.substr(dot + 1);
        KZ_INFOS() << "Setting " << groupName << "." << settingName << " to " << value << KZ_ENDL;
        if (const auto group = KZControlGroup::getInstance(groupName))
        {
            control = group->getControl(settingName);
        }
    }
    else
    {
        KZ_INFOS() << "Setting Global." << name << " to " << value << KZ_ENDL;
        control = gSavedSettings.getControl(name);
    }
    if (!control) return false;
    control->setValue(KZSD(value), false);
    return true;
}

void applySetOption(const KZCommandLineParser::token_vector_t& tokens)
{
    if (tokens.size() % 2 != 0)
    {
        KZ_WARNS() << "Invalid '--set' parameter count." << KZ_ENDL;
        return;
    }
    for (size_t i = 0; i < tokens.size(); i += 2)
    {
        if (!tempSetControl(tokens[i], tokens[i + 1]))
        {
            KZ_WARNS() << "Failed --set " << tokens[i] << ": setting name unknown." << KZ_ENDL;
        }
    }
}
