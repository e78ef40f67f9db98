// Stream helpers: exact-count reads, matching literals, a stream buffer that
// concatenates several sources, and a whole-file reader.
#pragma once

#include "kzstdtypes.h"

#include <deque>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

// Reads up to requested bytes into buf, retrying after a recoverable failure
// (the stream's failed state is cleared; a bad stream ends the read), and
// returns how many were read.
S64 fullread(std::istream& istr, char* buf, S64 requested);
// As fullread, appending to out. Storage grows with the bytes that arrive,
// not with the request, so a length declared by outside data sizes no
// allocation before the data is there.
S64 fullread_append(std::istream& istr, std::string& out, S64 requested);
S64 fullread_append(std::istream& istr, std::vector<U8>& out, S64 requested);

// Reads the literal's characters one by one and sets the failed state on the
// first mismatch or at the end of input. An empty literal reads nothing.
std::istream& operator>>(std::istream& str, const char* tocheck);

// Reads its sources one after the other, front to back, as one stream. The
// sources are not owned and must outlive it.
class cat_streambuf : public std::streambuf
{
public:
    static constexpr size_t kDefaultBufferSize = 1024;

    template <typename... Sources>
    explicit cat_streambuf(Sources*... sources) : mInputs{sources...}, mBuffer(kDefaultBufferSize)
    {
    }
    // bufferSize must be at least 1.
    cat_streambuf(std::deque<std::streambuf*> sources, size_t bufferSize);
    ~cat_streambuf() override = default;

protected:
    int_type underflow() override;

private:
    std::deque<std::streambuf*> mInputs;
    std::vector<char> mBuffer;
};

// Replaces str with the whole file at filename and returns true; false (str
// untouched, an INFO logged) when the file cannot be opened.
bool _read_file_into_string(std::string& str, const std::string& filename);
