// The client's settings groups. They are built before main runs and are also
// found by name through the group registry.
#pragma once

#include "kzcontrol.h"

extern KZControlGroup gSavedSettings;           // "Global"
extern KZControlGroup gSavedPerAccountSettings; // "PerAccount"
extern KZControlGroup gCrashSettings;           // "CrashSettings"
extern KZControlGroup gWarningSettings;         // "Warnings"
