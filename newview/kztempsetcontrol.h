// Settings given on the command line with "--set": each pair sets one setting
// for this run only (an unsaved value), after the mapped options.
#pragma once

#include "kzcommandlineparser.h"

#include <string>

// "Group.Setting" addresses the named group (split at the first dot); a name
// without a dot addresses gSavedSettings. False when there is no such setting.
bool tempSetControl(const std::string& name, const std::string& value);

// Applies the name/value pairs of "--set"; an odd token count applies none.
void applySetOption(const KZCommandLineParser::token_vector_t& tokens);
