#include "kzcrc.h"

#include "kzfile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace
{
    constexpr std::array<U32, 256> makeTable()
    {
        std::array<U32, 256> table{};
        for (U32 i = 0; i < 256; ++i)
        {
            U32 value = i;
            for (int bit = 0; bit < 8; ++bit)
            {
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            }
            table[i] = value;
        }
        return table;
    }

    constexpr std::array<U32, 256> kTable = makeTable();

    // Files are read in pieces, so a large file costs no more than this.
    constexpr size_t kReadChunk = 64 * 1024;
}

void KZCRC::update(const U8* data, size_t length)
{
    U32 crc = mCurrent;
    for (size_t i = 0; i < length; ++i)
    {
        crc = (crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFF];
    }
    mCurrent = crc;
}

void KZCRC::update(const std::string& fileName)
{
    if (fileName.empty())
    {
        KZ_ERRS() << "No filename specified" << KZ_ENDL;
        return;
    }
    std::FILE* file = KZFile::fopen(fileName, "rb");
    if (!file)
    {
        return;
    }
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0)
    {
        size = ftello(file);
    }
    if (size < 1 || fseeko(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return;
    }
    std::vector<U8> buffer(static_cast<size_t>(std::min<off_t>(size, kReadChunk)));
    off_t total = 0;
    while (total < size)
    {
        const size_t wanted = static_cast<size_t>(std::min<off_t>(size - total, buffer.size()));
        const size_t got = std::fread(buffer.data(), 1, wanted, file);
        update(buffer.data(), got);
        total += static_cast<off_t>(got);
        if (got < wanted)
        {
            break;
        }
    }
    std::fclose(file);
    if (total < size)
    {
        KZ_WARNS() << "Short read on " << fileName << KZ_ENDL;
    }
}
