#include "kzviewercontrol.h"

KZControlGroup gSavedSettings("Global");
KZControlGroup gSavedPerAccountSettings("PerAccount");
KZControlGroup gCrashSettings("CrashSettings");
KZControlGroup gWarningSettings("Warnings");
