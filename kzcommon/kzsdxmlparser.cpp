#include "kzsdxmlparser.h"

#include "kzerror.h"
#include "kzsd.h"

#include <apr_base64.h>
#include <expat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

namespace
{
    // Bytes handed to expat at a time; also the longest chunk of a line in line mode.
    constexpr S32 kBufferSize = 1024;
    // Longer texts would overflow the base64 decoder's int arithmetic.
    constexpr size_t kMaxBase64Text = INT_MAX / 2;

    enum class Element
    {
        Document,
        Key,
        Undef,
        Boolean,
        Integer,
        Real,
        String,
        UUID,
        Date,
        URI,
        Binary,
        Map,
        Array,
        Unknown
    };

    constexpr std::pair<std::string_view, Element> kElements[] = {
        {"kzsd", Element::Document}, {"key", Element::Key},         {"undef", Element::Undef},
        {"boolean", Element::Boolean}, {"integer", Element::Integer}, {"real", Element::Real},
        {"string", Element::String},   {"uuid", Element::UUID},       {"date", Element::Date},
        {"uri", Element::URI},         {"binary", Element::Binary},   {"map", Element::Map},
        {"array", Element::Array},
    };

    Element classify(const XML_Char* name)
    {
        for (const auto& [text, element] : kElements)
        {
            if (text == name)
                return element;
        }
        return Element::Unknown;
    }

    bool isLineEnd(int c)
    {
        return c == '\r' || c == '\n';
    }

    // The C locale's white space, as the "%d" scan and the base64 cleanup see it.
    bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    S32 clampToInteger(F64 value)
    {
        if (std::isnan(value))
            return 0;
        const F64 truncated = std::trunc(value);
        if (truncated <= static_cast<F64>(INT_MIN))
            return INT_MIN;
        if (truncated >= static_cast<F64>(INT_MAX))
            return INT_MAX;
        return static_cast<S32>(truncated);
    }

    // The first decimal integer of the text, as a "%d" scan reads it (leading
    // white space, an optional sign, digits), saturated to the 32-bit range.
    bool scanInteger(const std::string& text, S32& out)
    {
        size_t pos = 0;
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            negative = text[pos++] == '-';
        const size_t digitsStart = pos;
        S64 magnitude = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        {
            magnitude = std::min<S64>(magnitude * 10 + (text[pos] - '0'), S64(INT_MAX) + 1);
            ++pos;
        }
        if (pos == digitsStart)
            return false;
        out = static_cast<S32>(std::clamp<S64>(negative ? -magnitude : magnitude, INT_MIN, INT_MAX));
        return true;
    }

    // Base64 text with white space anywhere in it; the output is sized from
    // the text actually present.
    KZSD::Binary decodeBase64(const std::string& content)
    {
        std::string text;
        text.reserve(content.size());
        std::copy_if(content.begin(), content.end(), std::back_inserter(text), [](char c) { return !isBlank(c); });
        if (text.size() > kMaxBase64Text)
            return KZSD::Binary();
        KZSD::Binary bytes(apr_base64_decode_len(text.c_str()));
        const int length = apr_base64_decode_binary(bytes.data(), text.c_str());
        bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return bytes;
    }

    // Bytes the reader may still take: at most `wanted`, fewer when a budget
    // (null for none) has less left.
    S64 room(const S64* budget, S64 wanted)
    {
        return budget ? std::clamp<S64>(*budget, 0, wanted) : wanted;
    }
}

class KZSDXMLParser::Impl
{
    KZ_LOG_CLASS(KZSDXMLParser);

public:
    explicit Impl(bool emitErrors);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void reset();
    void setMaxDepth(S32 maxDepth) { mMaxDepth = maxDepth; }
    // budget: bytes the read may take from the stream, null for no limit;
    // charged for every byte taken.
    S32 parse(std::istream& input, KZSD& data, S64* budget);
    S32 parseLines(std::istream& input, KZSD& data, S64* budget);
    void parsePart(const char* buf, S32 length);

    void startElementHandler(const XML_Char* name, const XML_Char** attributes);
    void endElementHandler(const XML_Char* name);

    static void XMLCALL sStartElementHandler(void* userData, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL sEndElementHandler(void* userData, const XML_Char* name);
    static void XMLCALL sCharacterDataHandler(void* userData, const XML_Char* data, int length);

private:
    void startSkipping();
    void skipLineEndings(std::istream& input, S64* budget);
    // Whether the handlers are done with this document: it ended, or the
    // parse was stopped for nesting too deep.
    bool stopped() const { return mGracefulStop || mTooDeep; }

    bool mEmitErrors;
    XML_Parser mParser;
    KZSD mResult;
    S32 mParseCount = 0;
    bool mInDocument = false;
    bool mGracefulStop = false;
    // The values being filled, innermost last: each points into mResult's
    // tree, whose members do not move while a deeper element is open.
    std::deque<KZSD*> mStack;
    S32 mDepth = 0; // open elements, the document element included
    bool mSkipping = false;
    S32 mSkipThroughDepth = 0;
    std::string mCurrentKey;
    std::string mCurrentContent;
    S32 mMaxDepth = DEFAULT_MAX_DEPTH;
    bool mTooDeep = false;
};

KZSDXMLParser::Impl::Impl(bool emitErrors) : mEmitErrors(emitErrors), mParser(XML_ParserCreate(nullptr))
{
    KZ_ASSERT(mParser != nullptr);
    reset();
}

KZSDXMLParser::Impl::~Impl()
{
    XML_ParserFree(mParser);
}

void KZSDXMLParser::Impl::reset()
{
    mResult.clear();
    mParseCount = 0;
    mInDocument = false;
    mGracefulStop = false;
    mStack.clear();
    mDepth = 0;
    mSkipping = false;
    mSkipThroughDepth = 0;
    mCurrentKey.clear();
    mCurrentContent.clear();
    mTooDeep = false;
    mMaxDepth = DEFAULT_MAX_DEPTH;

    XML_ParserReset(mParser, "utf-8");
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, sStartElementHandler, sEndElementHandler);
    XML_SetCharacterDataHandler(mParser, sCharacterDataHandler);
}

void KZSDXMLParser::Impl::skipLineEndings(std::istream& input, S64* budget)
{
    while (room(budget, 1) > 0 && isLineEnd(input.peek()))
    {
        input.get();
        if (budget)
            --*budget;
    }
}

S32 KZSDXMLParser::Impl::parse(std::istream& input, KZSD& data, S64* budget)
{
    // The bytes of the last chunk handed to expat, kept for the error message.
    std::string lastChunk;
    bool nullBuffer = false;
    bool outOfBudget = false;
    while (input.good())
    {
        const S64 limit = room(budget, kBufferSize);
        if (limit == 0)
        {
            outOfBudget = true;
            break;
        }
        char* buffer = static_cast<char*>(XML_GetBuffer(mParser, kBufferSize));
        if (!buffer)
        {
            nullBuffer = true;
            break;
        }
        // One byte at a time up to a line ending, so that nothing past the
        // document's last line is taken from the stream.
        S32 count = 0;
        while (count < limit)
        {
            const int c = input.get();
            if (c == std::char_traits<char>::eof())
                break;
            buffer[count++] = static_cast<char>(c);
            if (isLineEnd(c))
                break;
        }
        if (count == 0)
            break;
        if (budget)
            *budget -= count;
        lastChunk.assign(buffer, count);
        if (XML_ParseBuffer(mParser, count, XML_FALSE) == XML_STATUS_ERROR)
            break;
    }

    const bool finished = XML_Parse(mParser, "", 0, XML_TRUE) == XML_STATUS_OK;
    if ((finished || mGracefulStop) && !mTooDeep)
    {
        skipLineEndings(input, budget);
        data = mResult;
        return mParseCount;
    }

    if (mEmitErrors)
    {
        if (outOfBudget)
            KZ_INFOS() << "KZSDXMLParser::Impl::parse: byte limit reached before the end of the document"
                       << KZ_ENDL;
        if (nullBuffer)
        {
            KZ_INFOS() << "KZSDXMLParser::Impl::parse: XML_STATUS_ERROR, null buffer" << KZ_ENDL;
        }
        else
        {
            // The chunk's last byte (usually its line ending) is left out.
            if (!lastChunk.empty())
                lastChunk.pop_back();
            KZ_INFOS() << "KZSDXMLParser::Impl::parse: XML_STATUS_ERROR parsing:" << lastChunk << KZ_ENDL;
        }
    }
    data.clear();
    return -1;
}

S32 KZSDXMLParser::Impl::parseLines(std::istream& input, KZSD& data, S64* budget)
{
    data.clear();
    skipLineEndings(input, budget);

    while (!mGracefulStop && !input.fail())
    {
        // getline stores at most one byte less than it is given.
        const S64 limit = room(budget, kBufferSize - 1);
        if (limit == 0)
            break;
        char* buffer = static_cast<char*>(XML_GetBuffer(mParser, kBufferSize));
        if (!buffer)
            break;
        input.getline(buffer, limit + 1);
        const S32 count = static_cast<S32>(input.gcount());
        if (count == 0)
            break;
        // Only a line that ended in a line feed had it replaced by the
        // terminator; a longer line goes on in the next chunk.
        const bool lineEnded = input.good();
        if (input.fail())
            input.clear();
        if (lineEnded)
            buffer[count - 1] = '\n';
        if (budget)
            *budget -= count;
        if (XML_ParseBuffer(mParser, count, XML_FALSE) == XML_STATUS_ERROR)
            break;
    }

    if (!mGracefulStop)
    {
        const bool finished = XML_Parse(mParser, "", 0, XML_TRUE) == XML_STATUS_OK;
        if (!finished || mTooDeep)
        {
            if (mEmitErrors)
                KZ_INFOS() << "KZSDXMLParser::Impl::parseLines: XML_STATUS_ERROR" << KZ_ENDL;
            return -1;
        }
    }
    skipLineEndings(input, budget);
    data = mResult;
    return mParseCount;
}

void KZSDXMLParser::Impl::parsePart(const char* buf, S32 length)
{
    if (!buf || length <= 0)
        return;
    if (XML_Parse(mParser, buf, length, XML_FALSE) == XML_STATUS_ERROR && !mGracefulStop)
        KZ_INFOS() << "Unexpected XML parsing error at start" << KZ_ENDL;
}

void KZSDXMLParser::Impl::startSkipping()
{
    mSkipping = true;
    mSkipThroughDepth = mDepth;
}

void KZSDXMLParser::Impl::startElementHandler(const XML_Char* name, const XML_Char** attributes)
{
    if (stopped())
        return;
    ++mDepth;
    // The document element is depth 1 and the top value depth 2; a value
    // nested n containers deep needs n < mMaxDepth. Skipped elements count
    // too, so no input nests without bound.
    if (mDepth - 2 >= mMaxDepth)
    {
        mTooDeep = true;
        if (mEmitErrors)
            KZ_INFOS() << "KZSDXMLParser::Impl::startElementHandler: elements nested deeper than " << mMaxDepth
                       << " values" << KZ_ENDL;
        XML_StopParser(mParser, XML_FALSE);
        return;
    }
    if (mSkipping)
        return;

    mCurrentContent.clear();
    const Element element = classify(name);
    switch (element)
    {
    case Element::Document:
        if (mInDocument)
            startSkipping();
        else
            mInDocument = true;
        return;
    case Element::Key:
        if (mStack.empty() || !mStack.back()->isMap())
            startSkipping();
        return;
    case Element::Binary:
        for (const XML_Char** attribute = attributes; attribute[0] && attribute[1]; attribute += 2)
        {
            if (std::strcmp(attribute[0], "encoding") == 0 && std::strcmp(attribute[1], "base64") != 0)
            {
                startSkipping();
                return;
            }
        }
        break;
    default:
        break;
    }

    if (!mInDocument)
    {
        startSkipping();
        return;
    }
    KZSD* value = nullptr;
    if (mStack.empty())
    {
        value = &mResult;
    }
    else if (mStack.back()->isMap())
    {
        if (mCurrentKey.empty())
        {
            startSkipping();
            return;
        }
        // A repeated key reuses its entry, so the last value wins.
        value = &(*mStack.back())[mCurrentKey];
        mCurrentKey.clear();
    }
    else if (mStack.back()->isArray())
    {
        value = &mStack.back()->append(KZSD());
    }
    else
    {
        startSkipping();
        return;
    }
    mStack.push_back(value);
    ++mParseCount;
    if (element == Element::Map)
        *value = KZSD::emptyMap();
    else if (element == Element::Array)
        *value = KZSD::emptyArray();
}

void KZSDXMLParser::Impl::endElementHandler(const XML_Char* name)
{
    if (stopped())
        return;
    const S32 depthBefore = mDepth--;
    if (mSkipping)
    {
        if (mSkipThroughDepth >= depthBefore)
            mSkipping = false;
        return;
    }

    const Element element = classify(name);
    if (element == Element::Key)
    {
        mCurrentKey = mCurrentContent;
        return;
    }
    if (element == Element::Document)
    {
        if (mInDocument)
        {
            mInDocument = false;
            mGracefulStop = true;
            XML_StopParser(mParser, XML_FALSE);
        }
        return;
    }
    if (!mInDocument || mStack.empty())
        return;

    KZSD& value = *mStack.back();
    mStack.pop_back();
    switch (element)
    {
    case Element::Boolean:
        value = mCurrentContent == "true" || mCurrentContent == "1";
        break;
    case Element::Integer:
    {
        S32 integer = 0;
        if (!scanInteger(mCurrentContent, integer))
            integer = clampToInteger(kzsd::string_to_real(mCurrentContent));
        value = integer;
        break;
    }
    case Element::Real:
        value = kzsd::string_to_real(mCurrentContent);
        break;
    case Element::String:
        value = mCurrentContent;
        break;
    case Element::UUID:
        value = KZUUID(mCurrentContent);
        break;
    case Element::Date:
        value = KZDate(mCurrentContent);
        break;
    case Element::URI:
        value = KZURI(mCurrentContent);
        break;
    case Element::Binary:
        value = decodeBase64(mCurrentContent);
        break;
    case Element::Map:
    case Element::Array:
        break;
    default:
        value.clear();
        break;
    }
    mCurrentContent.clear();
}

void XMLCALL KZSDXMLParser::Impl::sStartElementHandler(void* userData, const XML_Char* name,
                                                       const XML_Char** attributes)
{
    static_cast<Impl*>(userData)->startElementHandler(name, attributes);
}

void XMLCALL KZSDXMLParser::Impl::sEndElementHandler(void* userData, const XML_Char* name)
{
    static_cast<Impl*>(userData)->endElementHandler(name);
}

void XMLCALL KZSDXMLParser::Impl::sCharacterDataHandler(void* userData, const XML_Char* data, int length)
{
    // Text inside skipped elements is skipped with them.
    Impl* impl = static_cast<Impl*>(userData);
    if (!impl->mSkipping)
        impl->mCurrentContent.append(data, length);
}

KZSDXMLParser::KZSDXMLParser(bool emitErrors) : mImpl(std::make_unique<Impl>(emitErrors))
{
}

KZSDXMLParser::~KZSDXMLParser() = default;

void KZSDXMLParser::parsePart(const char* buf, S32 length)
{
    mImpl->parsePart(buf, length);
}

S32 KZSDXMLParser::doParse(std::istream& istr, KZSD& data, S32 max_depth)
{
    mImpl->setMaxDepth(max_depth >= 0 ? max_depth : DEFAULT_MAX_DEPTH);
    S64* budget = mCheckLimits ? &mMaxBytesLeft : nullptr;
    return mParseLines ? mImpl->parseLines(istr, data, budget) : mImpl->parse(istr, data, budget);
}

void KZSDXMLParser::doReset()
{
    mImpl->reset();
}
