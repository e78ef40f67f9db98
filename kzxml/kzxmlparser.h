// A base class over expat's callbacks: owns one parser, routes every callback
// to a virtual member that does nothing unless overridden, and reads a whole
// file into expat in one piece. One object parses one document.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <string>

struct XML_ParserStruct;

class KZXmlParser
{
    KZ_LOG_CLASS(KZXmlParser);

public:
    KZXmlParser();
    virtual ~KZXmlParser();
    KZXmlParser(const KZXmlParser&) = delete;
    KZXmlParser& operator=(const KZXmlParser&) = delete;

    // True when the whole file parsed; otherwise logs the reason as a
    // warning. The callbacks run inside, in document order.
    bool parseFile(const std::string& path);

    // expat's message for its current error, else the last failure of
    // parseFile ("no error" before one).
    std::string getErrorString() const;
    // After a failed parse, the line of the error.
    S32 getCurrentLineNumber() const;

protected:
    // attributes: name, value, name, value, ..., null.
    virtual void startElement(const char* name, const char** attributes);
    virtual void endElement(const char* name);
    // text is not terminated.
    virtual void characterData(const char* text, int length);
    virtual void processingInstruction(const char* target, const char* data);
    virtual void comment(const char* text);
    virtual void startCdataSection();
    virtual void endCdataSection();
    virtual void defaultData(const char* text, int length);
    virtual void unparsedEntityDecl(const char* entityName, const char* base, const char* systemId,
                                    const char* publicId, const char* notationName);

    // From inside a callback: ends the parse as failed, with the reason as
    // its error text. For documents a subclass refuses (too deep, say).
    void stopParser(const std::string& reason);

private:
    static void startElementHandler(void* userData, const char* name, const char** attributes);
    static void endElementHandler(void* userData, const char* name);
    static void characterDataHandler(void* userData, const char* text, int length);
    static void processingInstructionHandler(void* userData, const char* target, const char* data);
    static void commentHandler(void* userData, const char* text);
    static void startCdataSectionHandler(void* userData);
    static void endCdataSectionHandler(void* userData);
    static void defaultDataHandler(void* userData, const char* text, int length);
    static void unparsedEntityDeclHandler(void* userData, const char* entityName, const char* base,
                                          const char* systemId, const char* publicId,
                                          const char* notationName);

    XML_ParserStruct* mParser = nullptr;
    std::string mAuxErrorString = "no error";
    // Set by stopParser; replaces expat's "parsing aborted".
    std::string mStopReason;
};
