// Compressed structured data: a zlib stream (RFC 1950) whose inflated content
// is the binary form of one value, without a header line. Mesh skin and
// decomposition data, material transfers and mesh headers travel this way;
// navigation meshes arrive as compressed raw bytes.
//
// Old blocks may start with the deprecated header "<? KZSD/Binary ?>" and a
// line feed; readers skip it, writers never write it.
#pragma once

#include "kzsd.h"
#include "kzstdtypes.h"

#include <cstddef>
#include <istream>
#include <string>

// The compressed block of a value; empty (with a warning) on failure.
std::string zip_kzsd(const KZSD& data);

class KZUZipHelper
{
public:
    // Results of unzip_kzsd. 2 is not used.
    enum EZipResult
    {
        ZR_OK = 0,
        ZR_MEM_ERROR = 1,     // memory was not available
        ZR_DATA_ERROR = 3,    // corrupt, needs a preset dictionary, or ends before the stream does
        ZR_PARSE_ERROR = 4,   // inflated, but not a binary-form value
        ZR_BUFFER_ERROR = 5,  // the decompressor's stream or buffer error (input stopping mid-stream)
        ZR_SIZE_ERROR = 6,    // would inflate past MAX_INFLATED_SIZE
    };

    // Inflated blocks come from outside; larger ones are refused before they
    // are held in memory.
    static constexpr size_t MAX_INFLATED_SIZE = size_t(64) << 20;

    // Reads up to size bytes from the stream (fewer when it ends first) and
    // unpacks them as below.
    static S32 unzip_kzsd(KZSD& data, std::istream& is, S32 size);
    // Unpacks a compressed block into data. On ZR_PARSE_ERROR data holds what
    // the failed read left; on every other failure it is unchanged.
    static S32 unzip_kzsd(KZSD& data, const U8* in, S32 size);
};

// Where the binary form starts in inflated data: past the deprecated header
// line when the data (at least 18 bytes) starts with its 17 characters, else
// at in. Skipping the header lowers cur_size and stores the count of bytes
// skipped (17, or 18 with the line feed) in header_size when given.
const U8* strip_deprecated_header(const U8* in, size_t& cur_size, size_t* header_size = nullptr);

// Navigation meshes inflate to raw bytes; larger ones are refused.
inline constexpr size_t MAX_NAVMESH_INFLATED_SIZE = size_t(128) << 20;

// Inflates size bytes of zlib or gzip data read from the stream. On success
// returns the bytes (release them with free()), stores their count in outsize
// and sets valid. On a decompression failure returns null and clears valid;
// with no input (size 0 or less) or no memory for it, returns null and leaves
// valid as it was.
U8* unzip_kzsdNavMesh(bool& valid, size_t& outsize, std::istream& is, S32 size);
