#include "kzxmlparser.h"

#include "kzfile.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <memory>

namespace
{
    // Closes the file on every way out of parseFile.
    struct FileCloser
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
}

KZXmlParser::KZXmlParser() : mParser(XML_ParserCreate(nullptr))
{
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, startElementHandler, endElementHandler);
    XML_SetCharacterDataHandler(mParser, characterDataHandler);
    XML_SetProcessingInstructionHandler(mParser, processingInstructionHandler);
    XML_SetCommentHandler(mParser, commentHandler);
    XML_SetCdataSectionHandler(mParser, startCdataSectionHandler, endCdataSectionHandler);
    // The expanding form: internal entity references stay expanded and
    // arrive as character data.
    XML_SetDefaultHandlerExpand(mParser, defaultDataHandler);
    XML_SetUnparsedEntityDeclHandler(mParser, unparsedEntityDeclHandler);
}

KZXmlParser::~KZXmlParser()
{
    XML_ParserFree(mParser);
}

bool KZXmlParser::parseFile(const std::string& path)
{
    const auto fail = [this](const std::string& message) {
        mAuxErrorString = message;
        KZ_WARNS() << mAuxErrorString << KZ_ENDL;
        return false;
    };

    const std::unique_ptr<std::FILE, FileCloser> file(KZFile::fopen(path, "rb"));
    if (!file) return fail("Couldn't open file " + path);

    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (size == 0) return fail("Error while reading file  " + path);
    // expat takes one buffer of at most INT_MAX bytes.
    void* buffer = size > 0 && size <= INT_MAX ? XML_GetBuffer(mParser, static_cast<int>(size)) : nullptr;
    if (!buffer) return fail("Unable to allocate XML buffer while reading file " + path);

    const size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file.get());
    if (read == 0) return fail("Error while reading file  " + path);
    if (XML_ParseBuffer(mParser, static_cast<int>(read), XML_TRUE) != XML_STATUS_OK)
    {
        std::string message = "Error while parsing file  " + path;
        if (!mStopReason.empty()) message += ": " + mStopReason;
        return fail(message);
    }
    return true;
}

std::string KZXmlParser::getErrorString() const
{
    const XML_Error code = XML_GetErrorCode(mParser);
    if (code != XML_ERROR_NONE && mStopReason.empty()) return XML_ErrorString(code);
    return mAuxErrorString;
}

S32 KZXmlParser::getCurrentLineNumber() const
{
    return static_cast<S32>(XML_GetCurrentLineNumber(mParser));
}

void KZXmlParser::stopParser(const std::string& reason)
{
    mStopReason = reason;
    XML_StopParser(mParser, XML_FALSE);
}

void KZXmlParser::startElement(const char* /*name*/, const char** /*attributes*/) {}
void KZXmlParser::endElement(const char* /*name*/) {}
void KZXmlParser::characterData(const char* /*text*/, int /*length*/) {}
void KZXmlParser::processingInstruction(const char* /*target*/, const char* /*data*/) {}
void KZXmlParser::comment(const char* /*text*/) {}
void KZXmlParser::startCdataSection() {}
void KZXmlParser::endCdataSection() {}
void KZXmlParser::defaultData(const char* /*text*/, int /*length*/) {}
void KZXmlParser::unparsedEntityDecl(const char* /*entityName*/, const char* /*base*/, const char* /*systemId*/,
                                     const char* /*publicId*/, const char* /*notationName*/)
{
}

void KZXmlParser::startElementHandler(void* userData, const char* name, const char** attributes)
{
    static_cast<KZXmlParser*>(userData)->startElement(name, attributes);
}

void KZXmlParser::endElementHandler(void* userData, const char* name)
{
    static_cast<KZXmlParser*>(userData)->endElement(name);
}

void KZXmlParser::characterDataHandler(void* userData, const char* text, int length)
{
    static_cast<KZXmlParser*>(userData)->characterData(text, length);
}

void KZXmlParser::processingInstructionHandler(void* userData, const char* target, const char* data)
{
    static_cast<KZXmlParser*>(userData)->processingInstruction(target, data);
}

void KZXmlParser::commentHandler(void* userData, const char* text)
{
    static_cast<KZXmlParser*>(userData)->comment(text);
}

void KZXmlParser::startCdataSectionHandler(void* userData)
{
    static_cast<KZXmlParser*>(userData)->startCdataSection();
}

void KZXmlParser::endCdataSectionHandler(void* userData)
{
    static_cast<KZXmlParser*>(userData)->endCdataSection();
}

void KZXmlParser::defaultDataHandler(void* userData, const char* text, int length)
{
    static_cast<KZXmlParser*>(userData)->defaultData(text, length);
}

void KZXmlParser::unparsedEntityDeclHandler(void* userData, const char* entityName, const char* base,
                                            const char* systemId, const char* publicId, const char* notationName)
{
    static_cast<KZXmlParser*>(userData)->unparsedEntityDecl(entityName, base, systemId, publicId, notationName);
}
