// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <string>

namespace kztest
{
    class KZTempDir
    {
    public:
        KZTempDir();
        ~KZTempDir();
        KZTempDir(const KZTempDir&) = delete;
        KZTempDir& operator=(const KZTempDir&) = delete;

        const std::string& path() const { return mPath; }
        // The path of a file name inside the directory.
        std::string file(const std::string& name) const { return mPath + "/" + name; }

    private:
        std::string mPath;
    };
}
