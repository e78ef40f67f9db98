// The Linux folders of KZDir, and the class of the one instance behind
// gDirUtilp.
//
//   executable          /proc/self/exe
//   read-only data      the executable's folder; run from a build tree, the
//                       source tree's "data" folder (a folder holding
//                       CMakeLists.txt and data/ above the executable)
//   per-user data       $XDG_DATA_HOME/kzviewer   (~/.local/share/kzviewer)
//   settings            $XDG_CONFIG_HOME/kzviewer (~/.config/kzviewer)
//   cache               $XDG_CACHE_HOME/kzviewer  (~/.cache/kzviewer)
//   temporary files     $TMPDIR/kzviewer-<uid>, private (0700) and ours
//   certificates        ca-bundle.crt in the read-only data, else the
//                       system's /etc/ssl/certs/ca-certificates.crt
//
// An XDG variable that is unset, empty or not absolute counts as unset.
// The per-user folders are created (0700) by the constructor.
#pragma once

#include "kzdir.h"

class KZDirLinux : public KZDir
{
    KZ_LOG_CLASS(KZDirLinux);

public:
    static constexpr const char* SYSTEM_CA_FILE = "/etc/ssl/certs/ca-certificates.crt";

    // Folders for the running executable.
    KZDirLinux();
    // Folders for an executable at that path (empty: every location stays
    // empty); the environment is read as it is now.
    explicit KZDirLinux(const std::string& executablePath);

    void initAppDirs(const std::string& appName, const std::string& appReadOnlyDataDir = std::string()) override;
    std::string getCurPath() override;
    bool fileExists(const std::string& filename) const override;
    // The plug-in host beside the executable.
    std::string getKZPluginLauncher() override;
    // plug-in folder / baseName.so
    std::string getKZPluginFilename(const std::string& baseName) override;

    // The running executable's path, empty when it cannot be read.
    static std::string readExecutablePath();
    // Creates (0700) or accepts a folder that is a real folder (not a link),
    // owned by this user and closed to others; false, with a warning, for
    // anything else.
    static bool makePrivateDir(const std::string& path);
};
