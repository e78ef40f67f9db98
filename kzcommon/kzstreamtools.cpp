#include "kzstreamtools.h"

#include "kzerror.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
    // Growth step of fullread_append: large enough that big payloads take
    // few rounds, small enough to cost nothing when the input is short.
    constexpr S64 kAppendChunk = 64 * 1024;

    template <typename Buffer>
    S64 appendChunks(std::istream& istr, Buffer& out, S64 requested)
    {
        S64 total = 0;
        while (total < requested)
        {
            const S64 chunk = std::min(requested - total, kAppendChunk);
            const size_t start = out.size();
            out.resize(start + static_cast<size_t>(chunk));
            const S64 got = fullread(istr, reinterpret_cast<char*>(out.data() + start), chunk);
            out.resize(start + static_cast<size_t>(got));
            total += got;
            if (got < chunk) break;
        }
        return total;
    }
}

S64 fullread(std::istream& istr, char* buf, S64 requested)
{
    istr.read(buf, requested);
    S64 got = istr.gcount();
    S64 total = got;
    while (got > 0 && total < requested)
    {
        if (istr.fail())
        {
            // A bad stream has lost its integrity; a merely failed one may
            // deliver more once cleared.
            if (istr.bad()) break;
            istr.clear();
        }
        istr.read(buf + total, requested - total);
        got = istr.gcount();
        total += got;
    }
    return total;
}

S64 fullread_append(std::istream& istr, std::string& out, S64 requested)
{
    return appendChunks(istr, out, requested);
}

S64 fullread_append(std::istream& istr, std::vector<U8>& out, S64 requested)
{
    return appendChunks(istr, out, requested);
}

std::istream& operator>>(std::istream& str, const char* tocheck)
{
    for (const char* expected = tocheck; *expected && !str.bad(); ++expected)
    {
        char c;
        if (!str.get(c) || c != *expected)
        {
            str.setstate(std::ios::failbit);
            break;
        }
    }
    return str;
}

cat_streambuf::cat_streambuf(std::deque<std::streambuf*> sources, size_t bufferSize)
    : mInputs(std::move(sources)), mBuffer(bufferSize)
{
}

cat_streambuf::int_type cat_streambuf::underflow()
{
    if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::streamsize got = 0;
    while (!mInputs.empty())
    {
        got = mInputs.front()->sgetn(mBuffer.data(), static_cast<std::streamsize>(mBuffer.size()));
        if (got > 0) break;
        mInputs.pop_front();
    }
    if (got <= 0)
    {
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
        return traits_type::eof();
    }
    setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
    // As an int_type, so that a 0xFF byte is not taken for the end of file.
    return traits_type::to_int_type(*gptr());
}

bool _read_file_into_string(std::string& str, const std::string& filename)
{
    std::ifstream in(filename, std::ios::in | std::ios::binary);
    if (!in.is_open())
    {
        KZ_INFOS() << "Unable to open file " << filename << KZ_ENDL;
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    str = std::move(contents).str();
    in.close();
    return true;
}
