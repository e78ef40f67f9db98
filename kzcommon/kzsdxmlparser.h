// Reads the XML form of a structured-data value with expat. The reader stops
// right after the closing "</kzsd>" (and the line endings that follow it), so
// several documents, or other data, can follow one another in one stream;
// call reset() before reading the next document.
#pragma once

#include "kzsdparser.h"

#include <memory>

class KZSDXMLParser : public KZSDParser
{
public:
    // emitErrors: log malformed input at the info level.
    explicit KZSDXMLParser(bool emitErrors = true);

    // Hands bytes already taken from the stream to expat as the start of the
    // document; a later parse() continues after them. Nothing for a null
    // buffer or a length of 0 or less. These bytes are not charged to the
    // byte budget and nest under DEFAULT_MAX_DEPTH.
    void parsePart(const char* buf, S32 length);

protected:
    ~KZSDXMLParser() override;

    // Reads one document, a line at a time in line mode. A limited byte
    // budget bounds the bytes taken from the stream; max_depth (or
    // DEFAULT_MAX_DEPTH when negative) bounds how deep values nest.
    S32 doParse(std::istream& istr, KZSD& data, S32 max_depth) override;
    void doReset() override;

private:
    class Impl;
    std::unique_ptr<Impl> mImpl;
};

using KZSDXMLParserPtr = KZPointer<KZSDXMLParser>;
