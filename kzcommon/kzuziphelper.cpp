#include "kzuziphelper.h"

#include "kzerror.h"
#include "kzmemorystream.h"
#include "kzsdparser.h"
#include "kzsdserialize.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

namespace
{
    constexpr size_t kZipChunkSize = 65536;
    constexpr size_t kInflateBufferSize = 524288;
    constexpr size_t kNavMeshChunkSize = 16384;
    constexpr size_t kInputChunkSize = 65536;

    constexpr const char kDeprecatedHeader[] = "<? KZSD/Binary ?>";
    constexpr size_t kDeprecatedHeaderLength = sizeof(kDeprecatedHeader) - 1;

    // Allocated on a thread's first inflation, released when the thread ends.
    U8* inflateBuffer()
    {
        thread_local std::unique_ptr<U8[]> buffer;
        if (!buffer)
            buffer.reset(new (std::nothrow) U8[kInflateBufferSize]);
        return buffer.get();
    }

    // Reads up to size bytes, fewer when the stream ends first. The buffer
    // grows with what arrives, so a size the sender declared allocates
    // nothing by itself. False when memory ran out.
    bool readInput(std::istream& is, S32 size, std::vector<U8>& out)
    {
        out.clear();
        const size_t wanted = size > 0 ? static_cast<size_t>(size) : 0;
        try
        {
            while (out.size() < wanted && is)
            {
                const size_t start = out.size();
                out.resize(start + std::min(kInputChunkSize, wanted - start));
                is.read(reinterpret_cast<char*>(out.data() + start), static_cast<std::streamsize>(out.size() - start));
                out.resize(start + static_cast<size_t>(is.gcount()));
            }
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        return true;
    }

    void warnCompressFailed()
    {
        KZ_WARNS() << "Failed to compress KZSD block." << KZ_ENDL;
    }
}

std::string zip_kzsd(const KZSD& data)
{
    std::ostringstream binary;
    KZSDSerialize::toBinary(data, binary);
    const std::string input = binary.str();
    if (input.size() > std::numeric_limits<uInt>::max())
    {
        warnCompressFailed();
        return std::string();
    }

    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
    {
        warnCompressFailed();
        return std::string();
    }
    stream.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());

    std::vector<U8> chunk(kZipChunkSize);
    std::string output;
    while (true)
    {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int result = deflate(&stream, Z_FINISH);
        const size_t produced = chunk.size() - stream.avail_out;
        if ((result != Z_OK && result != Z_STREAM_END) || produced == 0)
        {
            deflateEnd(&stream);
            warnCompressFailed();
            return std::string();
        }
        try
        {
            output.append(reinterpret_cast<const char*>(chunk.data()), produced);
        }
        catch (const std::bad_alloc&)
        {
            deflateEnd(&stream);
            KZ_WARNS() << "Failed to compress KZSD block: can't reallocate memory, current size: " << output.size()
                       << " bytes; requested " << output.size() + produced << " bytes." << KZ_ENDL;
            return std::string();
        }
        if (result == Z_STREAM_END)
        {
            deflateEnd(&stream);
            return output;
        }
    }
}

S32 KZUZipHelper::unzip_kzsd(KZSD& data, std::istream& is, S32 size)
{
    std::vector<U8> input;
    if (!readInput(is, size, input))
        return ZR_MEM_ERROR;
    return unzip_kzsd(data, input.data(), static_cast<S32>(input.size()));
}

S32 KZUZipHelper::unzip_kzsd(KZSD& data, const U8* in, S32 size)
{
    U8* buffer = inflateBuffer();
    if (!buffer)
        return ZR_MEM_ERROR;

    z_stream stream{};
    stream.next_in = in;
    stream.avail_in = size > 0 ? static_cast<uInt>(size) : 0;
    const int started = inflateInit(&stream);
    if (started != Z_OK)
        return started == Z_MEM_ERROR ? ZR_MEM_ERROR : ZR_BUFFER_ERROR;

    std::vector<U8> inflated;
    while (true)
    {
        stream.next_out = buffer;
        stream.avail_out = static_cast<uInt>(kInflateBufferSize);
        const int result = inflate(&stream, Z_NO_FLUSH);
        switch (result)
        {
        case Z_BUF_ERROR:
        case Z_STREAM_ERROR:
            inflateEnd(&stream);
            return ZR_BUFFER_ERROR;
        case Z_MEM_ERROR:
            inflateEnd(&stream);
            return ZR_MEM_ERROR;
        case Z_DATA_ERROR:
        case Z_NEED_DICT:
            inflateEnd(&stream);
            return ZR_DATA_ERROR;
        default:
            break;
        }

        const size_t produced = kInflateBufferSize - stream.avail_out;
        if (produced > MAX_INFLATED_SIZE - inflated.size())
        {
            inflateEnd(&stream);
            KZ_WARNS() << "Compressed KZSD block inflates past " << MAX_INFLATED_SIZE << " bytes; not read."
                       << KZ_ENDL;
            return ZR_SIZE_ERROR;
        }
        try
        {
            inflated.insert(inflated.end(), buffer, buffer + produced);
        }
        catch (const std::bad_alloc&)
        {
            inflateEnd(&stream);
            return ZR_MEM_ERROR;
        }

        if (result == Z_OK)
            continue;
        inflateEnd(&stream);
        if (result != Z_STREAM_END)
            return ZR_DATA_ERROR;
        break;
    }

    size_t remaining = inflated.size();
    const U8* start = strip_deprecated_header(inflated.data(), remaining);
    // The cap keeps the inflated size within S32.
    KZMemoryStream binary(start, static_cast<S32>(remaining));
    const S32 count =
        KZSDSerialize::fromBinary(data, binary, static_cast<S64>(remaining), KZSDParser::DEFAULT_MAX_DEPTH);
    return count > 0 ? ZR_OK : ZR_PARSE_ERROR;
}

const U8* strip_deprecated_header(const U8* in, size_t& cur_size, size_t* header_size)
{
    if (cur_size <= kDeprecatedHeaderLength || std::memcmp(in, kDeprecatedHeader, kDeprecatedHeaderLength) != 0)
        return in;
    // The header is a line: its line feed goes with it.
    const size_t skipped = in[kDeprecatedHeaderLength] == '\n' ? kDeprecatedHeaderLength + 1 : kDeprecatedHeaderLength;
    cur_size -= skipped;
    if (header_size)
        *header_size = skipped;
    return in + skipped;
}

U8* unzip_kzsdNavMesh(bool& valid, size_t& outsize, std::istream& is, S32 size)
{
    if (size <= 0)
    {
        KZ_WARNS() << "No data to unzip." << KZ_ENDL;
        return nullptr;
    }
    std::vector<U8> input;
    if (!readInput(is, size, input))
    {
        KZ_WARNS() << "Memory allocation failure." << KZ_ENDL;
        return nullptr;
    }

    z_stream stream{};
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input.size());
    // 15 window bits, plus 32 to accept a zlib or a gzip wrapper.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
    {
        valid = false;
        return nullptr;
    }

    std::vector<U8> chunk(kNavMeshChunkSize);
    U8* result = nullptr;
    size_t total = 0;
    size_t capacity = 0;
    auto fail = [&]
    {
        inflateEnd(&stream);
        std::free(result);
        valid = false;
        return nullptr;
    };
    while (true)
    {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR || status == Z_DATA_ERROR || status == Z_STREAM_ERROR || status == Z_NEED_DICT)
            return fail();

        const size_t produced = chunk.size() - stream.avail_out;
        if (produced > MAX_NAVMESH_INFLATED_SIZE - total)
        {
            KZ_WARNS() << "NavMesh block inflates past " << MAX_NAVMESH_INFLATED_SIZE << " bytes; not read."
                       << KZ_ENDL;
            return fail();
        }
        if (produced > capacity - total)
        {
            // Doubling keeps the copies of a growing block linear in its size.
            const size_t wanted = std::min(std::max(total + produced, 2 * capacity), MAX_NAVMESH_INFLATED_SIZE);
            U8* grown = static_cast<U8*>(std::realloc(result, wanted));
            if (!grown)
            {
                KZ_WARNS() << "Failed to unzip KZSD NavMesh block: can't reallocate memory, current size: " << capacity
                           << " bytes; requested " << wanted << " bytes; total syze: ." << size << " bytes."
                           << KZ_ENDL;
                return fail();
            }
            result = grown;
            capacity = wanted;
        }
        if (produced > 0)
        {
            std::memcpy(result + total, chunk.data(), produced);
            total += produced;
        }

        if (status == Z_OK)
            continue;
        if (status != Z_STREAM_END)
            return fail();
        inflateEnd(&stream);
        // An empty mesh still gets a block, so that success is never null.
        if (!result && !(result = static_cast<U8*>(std::malloc(1))))
        {
            valid = false;
            return nullptr;
        }
        outsize = total;
        valid = true;
        return result;
    }
}
