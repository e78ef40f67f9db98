// A private world for directory tests: a temporary folder holding a home,
// the XDG folders, a TMPDIR and an installed executable's folder, with the
// environment variables pointing there for the object's life and put back
// afterwards.
#pragma once

#include "kztempdir.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace kztest
{
    // Sets or unsets environment variables and puts the old values back.
    class KZScopedEnv
    {
    public:
        KZScopedEnv() = default;
        ~KZScopedEnv()
        {
            for (const auto& [name, value] : mSaved)
            {
                if (value)
                    ::setenv(name.c_str(), value->c_str(), 1);
                else
                    ::unsetenv(name.c_str());
            }
        }
        KZScopedEnv(const KZScopedEnv&) = delete;
        KZScopedEnv& operator=(const KZScopedEnv&) = delete;

        // An empty optional unsets the variable.
        void set(const std::string& name, const std::optional<std::string>& value)
        {
            if (!mSaved.count(name))
            {
                const char* old = std::getenv(name.c_str());
                mSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            }
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }

    private:
        std::map<std::string, std::optional<std::string>> mSaved;
    };

    class KZTestLayout
    {
    public:
        // HOME and TMPDIR in the folder; with xdg, the three XDG folders too,
        // else they are unset (so the home defaults apply).
        explicit KZTestLayout(bool xdg = true)
        {
            for (const char* dir : {"home", "tmp", "app", "app/bin"})
                ::mkdir(root(dir).c_str(), 0700);
            env.set("HOME", root("home"));
            env.set("TMPDIR", root("tmp"));
            env.set("XDG_DATA_HOME", xdg ? std::optional<std::string>(root("data")) : std::nullopt);
            env.set("XDG_CONFIG_HOME", xdg ? std::optional<std::string>(root("config")) : std::nullopt);
            env.set("XDG_CACHE_HOME", xdg ? std::optional<std::string>(root("cache")) : std::nullopt);
        }

        std::string root(const std::string& name = std::string()) const
        {
            return name.empty() ? mDir.path() : mDir.file(name);
        }
        std::string executable() const { return root("app/bin/kzviewer"); }

        KZScopedEnv env;

    private:
        KZTempDir mDir;
    };
}
