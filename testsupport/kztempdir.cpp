#include "kztempdir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kztest
{
    KZTempDir::KZTempDir()
    {
        const std::string base = std::filesystem::temp_directory_path().string() + "/kztest-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("cannot create a temporary directory");
        mPath = name.data();
    }

    KZTempDir::~KZTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
}
