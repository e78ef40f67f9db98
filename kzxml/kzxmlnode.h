// A node of a mutable, reference-counted XML document tree. Every element and
// every attribute of a document is a KZXMLNode, held through
// KZPointer<KZXMLNode>. An element keeps its element children in document
// order and its attributes in a map ordered by name.
//
// Names are interned in gStringTable, so two nodes have the same name exactly
// when they hold the same KZStringTableEntry; children are indexed by it.
//
// The tree has no lock: one thread at a time builds, changes and reads it.
// Reference counts are atomic, so references may cross threads.
//
// Sources: kzxmlnode.cpp (structure, parsing, text), kzxmlnodevalues.cpp
// (typed values), kzxmlnodewriter.cpp (writing), kzxmlnodelayers.cpp
// (layered files and defaults), kzxmlnodexmlrpc.cpp (XML-RPC values).
#pragma once

#include "kzerror.h"
#include "kzpointer.h"
#include "kzrefcount.h"
#include "kzstdtypes.h"
#include "kzxmlchildren.h"

#include <cstdio>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class KZSD;
struct KZStringTableEntry;

class KZXMLNode : public KZThreadSafeRefCount
{
    KZ_LOG_CLASS(KZXMLNode);

public:
    // What the value text holds; the keywords of the "type" attribute are
    // "boolean", "integer", "float", "string", "uuid" and "noderef".
    enum ValueType : U32
    {
        TYPE_CONTAINER = 0, // no value yet
        TYPE_UNKNOWN = 1,   // text of undeclared type
        TYPE_BOOLEAN = 2,
        TYPE_INTEGER = 3,
        TYPE_FLOAT = 4,
        TYPE_STRING = 5,
        TYPE_UUID = 6,
        TYPE_NODEREF = 7
    };

    // How numbers are spelled in the value text. In a read or write request
    // ENCODING_DEFAULT means the node's own encoding.
    enum Encoding : U32
    {
        ENCODING_DEFAULT = 0,
        ENCODING_DECIMAL = 1,
        ENCODING_HEX = 2
    };

    // Byte-wise order of the name texts; a null entry sorts first.
    struct CompareAttributes
    {
        bool operator()(const KZStringTableEntry* lhs, const KZStringTableEntry* rhs) const;
    };
    using attribute_map_t = std::map<KZStringTableEntry*, KZPointer<KZXMLNode>, CompareAttributes>;
    // Children found by name, keyed by the name text.
    using child_list_t = std::multimap<std::string, KZPointer<KZXMLNode>>;

    // A parse refuses documents whose elements nest deeper than this, so
    // that the recursive walks over a tree stay bounded.
    static constexpr S32 MAX_PARSE_DEPTH = 256;
    // The largest value count a document may declare with "length" or
    // "size"; callers size arrays by it.
    static constexpr U32 MAX_DECLARED_LENGTH = 65536;

    // Character data wrapped in double quotes loses the quotes and its
    // escapes at the end tag. True at start.
    static bool sStripEscapedStrings;
    // A value of only spaces, tabs and line feeds becomes empty at the end
    // tag. False at start.
    static bool sStripWhitespaceValues;

    // A nameless node (isNull() is true), as a placeholder.
    KZXMLNode();
    KZXMLNode(const char* name, bool isAttribute);
    KZXMLNode(KZStringTableEntry* name, bool isAttribute);
    KZXMLNode(const KZXMLNode&) = delete;
    KZXMLNode& operator=(const KZXMLNode&) = delete;

    // --- Structure ---------------------------------------------------------

    // Interns the name and calls the entry form, so an override of that
    // form serves both.
    virtual KZPointer<KZXMLNode> createChild(const char* name, bool isAttribute);
    virtual KZPointer<KZXMLNode> createChild(KZStringTableEntry* name, bool isAttribute);

    // Attaches the child at the end, moving it from another parent; an
    // attribute replaces one of the same name. A child of this node already
    // stays where it is.
    void addChild(const KZPointer<KZXMLNode>& child);
    // False when the node is not a child or attribute of this one.
    bool removeChild(KZXMLNode* child);
    bool deleteChild(KZXMLNode* child) { return removeChild(child); }

    // A node with a parent moves to the end of its parent's children.
    void setName(const std::string& name);
    void setName(KZStringTableEntry* name);
    // A container (TYPE_CONTAINER) becomes TYPE_UNKNOWN.
    void setValue(const std::string& value);

    // --- Lookup (a name never interned is simply not found) ----------------

    // Falls back to the default node's own attributes when asked to; the
    // out reference is left alone on failure.
    bool getAttribute(const char* name, KZPointer<KZXMLNode>& node, bool useDefaultIfMissing = true);
    bool hasAttribute(const char* name);
    // The raw value; value is left alone on failure.
    bool getAttributeString(const char* name, std::string& value);

    // The first element child of that name (null when there is none).
    bool getChild(const char* name, KZPointer<KZXMLNode>& node, bool useDefaultIfMissing = true);
    // Appends every element child of that name in document order; children
    // is not cleared first.
    void getChildren(const char* name, child_list_t& children, bool useDefaultIfMissing = true) const;

    KZPointer<KZXMLNode> getFirstChild() const;
    KZPointer<KZXMLNode> getNextSibling() const;

    bool isNull() const { return mName == nullptr; }
    KZStringTableEntry* getName() const { return mName; }
    // The name text; empty for a nameless node.
    const std::string& getNameText() const;
    const std::string& getValue() const { return mValue; }
    const std::string& getID() const { return mID; }
    bool isAttribute() const { return mIsAttribute; }
    U32 getVersionMajor() const { return mVersionMajor; }
    U32 getVersionMinor() const { return mVersionMinor; }
    U32 getLength() const { return mLength; }
    U32 getPrecision() const { return mPrecision; }
    ValueType getType() const { return mType; }
    Encoding getEncoding() const { return mEncoding; }
    // The 1-based line of the start tag for parsed nodes, -1 otherwise.
    S32 getLineNumber() const { return mLineNumber; }
    KZXMLNode* getParent() const { return mParent; }
    const KZPointer<KZXMLNode>& getDefault() const { return mDefault; }
    const attribute_map_t& getAttributes() const { return mAttributes; }

    // --- Text ----------------------------------------------------------------

    // The value with quoted strings resolved, or else trimmed of spaces,
    // tabs and line feeds and without carriage returns.
    std::string getTextContents() const;
    // An attribute's value as stored; an element's getTextContents().
    std::string getSanitizedValue() const;
    // Trimmed and without carriage returns; quotes mean nothing here.
    std::string getXMLRPCTextContents() const;

    // --- Parsing (files and buffers are outside data: never fatal) ---------

    // The parsed root (without a parent) in node; null on failure.
    static bool parseFile(const std::string& filename, KZPointer<KZXMLNode>& node, KZXMLNode* defaults);
    // On a syntax error node keeps what it held.
    static bool parseBuffer(const char* buffer, size_t length, KZPointer<KZXMLNode>& node,
                            KZXMLNode* defaults);

    // --- Typed values (kzxmlnodevalues.cpp) ----------------------------------
    // Readers store up to count values and return how many they stored; a
    // node declaring a different non-zero length gives 0.

    U32 getBoolValue(U32 count, bool* array);
    U32 getByteValue(U32 count, U8* array, Encoding encoding = ENCODING_DEFAULT);
    U32 getIntValue(U32 count, S32* array, Encoding encoding = ENCODING_DEFAULT);
    U32 getUnsignedValue(U32 count, U32* array, Encoding encoding = ENCODING_DEFAULT);
    U32 getFloatValue(U32 count, F32* array, Encoding encoding = ENCODING_DEFAULT);
    U32 getDoubleValue(U32 count, F64* array, Encoding encoding = ENCODING_DEFAULT);
    U32 getStringValue(U32 count, std::string* array);

    // Writers replace the value text and record type, length, precision and
    // encoding; a count of 0 changes nothing. digits 0 writes "%g", else
    // "%.<digits>g" with at most 25 digits.
    void setBoolValue(U32 count, const bool* array);
    void setIntValue(U32 count, const S32* array, Encoding encoding = ENCODING_DEFAULT);
    void setUnsignedValue(U32 count, const U32* array, Encoding encoding = ENCODING_DEFAULT);
    void setLongValue(U32 count, const U64* array, Encoding encoding = ENCODING_DEFAULT);
    void setFloatValue(U32 count, const F32* array, Encoding encoding = ENCODING_DEFAULT, U32 digits = 0);
    void setDoubleValue(U32 count, const F64* array, Encoding encoding = ENCODING_DEFAULT, U32 digits = 0);
    void setStringValue(U32 count, const std::string* array);

    // One value of the attribute (with the default fallback).
    bool getAttributeBOOL(const char* name, bool& value);
    bool getAttributeS32(const char* name, S32& value);
    bool getAttributeF32(const char* name, F32& value);

    // The position after one number, or null when there is no further
    // value or the text is no number of that encoding. Decimal magnitudes
    // must fit 64 bits; hex reads exactly precision / 4 digits.
    static const char* parseInteger(const char* text, U64* value, bool* isNegative, U32 precision,
                                    Encoding encoding);
    // Decimal fractions are read exactly to 61 bits before one rounding
    // to a double; hex reads the bit pattern of a float (32) or double (64).
    static const char* parseFloat(const char* text, F64* value, U32 precision, Encoding encoding);

    // --- Writing (kzxmlnodewriter.cpp) ---------------------------------------

    // The XML declaration and a line feed.
    static void writeHeaderToFile(std::FILE* file);
    // Nothing for a fully default node. Logs "Short write" when the file
    // takes fewer bytes; the file stays open and unflushed.
    void writeToFile(std::FILE* file, const std::string& indent = std::string(),
                     bool useTypeDecorations = true);
    // The stream must let its write position move back one character.
    void writeToOstream(std::ostream& out, const std::string& indent = std::string(),
                        bool useTypeDecorations = true);
    // '"', '&', '\'', '<' and '>' as entities; every other byte unchanged.
    static std::string escapeXML(const std::string& text);

    // --- Layered files and defaults (kzxmlnodelayers.cpp) ------------------

    // Parses the first path and overlays each further one (skin, language)
    // whose root has the same "name" attribute.
    static bool getLayeredXMLNode(KZPointer<KZXMLNode>& root, const std::vector<std::string>& paths);
    // Copies the update's text and the values of attributes the node has,
    // then merges children matched by their "name" (or "value") attribute.
    static bool updateNode(const KZPointer<KZXMLNode>& node, const KZPointer<KZXMLNode>& update);
    // Resolves the default node from the parent's, then for every element
    // descendant.
    void updateDefault();
    // The first child of defaults with this name and version, or null.
    void findDefault(KZXMLNode* defaults);
    // Value and fields equal the default's, and so do every child's.
    bool isFullyDefault() const;

    // --- XML-RPC values (kzxmlnodexmlrpc.cpp) --------------------------------

    // On a <value> element: the structured-data value. A malformed value
    // logs a warning and gives false with value undefined.
    bool fromXMLRPCValue(KZSD& value);
    // On an <array> element: appends the elements.
    bool parseXmlRpcArrayValue(KZSD& value);
    // On a <struct> element: inserts the members.
    bool parseXmlRpcStructValue(KZSD& value);

protected:
    ~KZXMLNode() override;

private:
    struct ParseState;

    static void StartXMLNode(void* userData, const char* name, const char** attributes);
    static void EndXMLNode(void* userData, const char* name);
    static void XMLData(void* userData, const char* text, int length);

    // True when the value type is TYPE_UNKNOWN or the accepted one and the
    // declared length (when there is one) is count; logs the reader's
    // length warning otherwise.
    bool readable(U32 count, const char* reader, ValueType accepted) const;
    bool lengthMatches(U32 count, const char* reader) const;
    // Replaces the value text and records what it holds.
    void storeTypedValue(std::string text, ValueType type, Encoding encoding, U32 count);

    std::string mID;
    ParseState* mParseState = nullptr; // set only while a parse of this node runs
    bool mIsAttribute = false;
    U32 mVersionMajor = 0;
    U32 mVersionMinor = 0;
    U32 mLength = 0;
    U32 mPrecision = 64;
    ValueType mType = TYPE_CONTAINER;
    Encoding mEncoding = ENCODING_DEFAULT;
    S32 mLineNumber = -1;
    KZXMLNode* mParent = nullptr; // not counted: the parent owns this node
    KZPointer<KZXMLChildren> mChildren;
    attribute_map_t mAttributes;
    KZPointer<KZXMLNode> mPrev;
    KZPointer<KZXMLNode> mNext;
    KZStringTableEntry* mName = nullptr;
    std::string mValue;
    KZPointer<KZXMLNode> mDefault;
};
