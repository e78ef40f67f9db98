// Writing a KZXMLNode tree as indented XML. Nodes equal to their defaults
// are left out, so a tree read against defaults writes back only what differs.
#include "kzxmlnode.h"

#include "kzstringtable.h"

#include <ostream>
#include <sstream>
#include <string_view>

namespace
{
    constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n";
    constexpr const char* kChildIndent = "    ";

    // Keywords of value types 2 to 7, as the parser reads them.
    constexpr const char* kTypeKeywords[] = {"boolean", "integer", "float", "string", "uuid", "noderef"};

    // With decorations on, these attributes are written as decorations.
    constexpr std::string_view kDecorationNames[] = {"id", "type", "length", "version", "encoding", "precision"};

    bool isDecorationName(const std::string& name)
    {
        for (const std::string_view decoration : kDecorationNames)
        {
            if (decoration == name) return true;
        }
        return false;
    }

    void writeDecoration(std::ostream& out, const std::string& indent, const char* name, const std::string& text)
    {
        out << indent << ' ' << name << "=\"" << text << "\"\n";
    }
}

void KZXMLNode::writeHeaderToFile(std::FILE* file)
{
    std::fwrite(kHeader.data(), 1, kHeader.size(), file);
}

void KZXMLNode::writeToFile(std::FILE* file, const std::string& indent, bool useTypeDecorations)
{
    if (isFullyDefault()) return;
    std::ostringstream out;
    writeToOstream(out, indent, useTypeDecorations);
    const std::string text = out.str();
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
    {
        KZ_WARNS("XMLNode") << "Short write" << KZ_ENDL;
    }
}

void KZXMLNode::writeToOstream(std::ostream& out, const std::string& indent, bool useTypeDecorations)
{
    if (isFullyDefault()) return;

    const bool hasDefault = mDefault.notNull();
    const bool lengthIsDefault = hasDefault && mLength == mDefault->mLength;
    const bool precisionIsDefault = hasDefault && mPrecision == mDefault->mPrecision;
    const bool typeIsDefault = hasDefault && mType == mDefault->mType;
    const bool encodingIsDefault = hasDefault && mEncoding == mDefault->mEncoding;

    out << indent << '<' << getNameText() << '\n';

    if (useTypeDecorations)
    {
        if (!mID.empty()) writeDecoration(out, indent, "id", mID);
        if (!typeIsDefault && mType >= TYPE_BOOLEAN && mType <= TYPE_NODEREF)
        {
            writeDecoration(out, indent, "type", kTypeKeywords[mType - TYPE_BOOLEAN]);
        }
        if (!encodingIsDefault && (mEncoding == ENCODING_DECIMAL || mEncoding == ENCODING_HEX))
        {
            writeDecoration(out, indent, "encoding", mEncoding == ENCODING_DECIMAL ? "decimal" : "hex");
        }
        if (!precisionIsDefault && (mType == TYPE_INTEGER || mType == TYPE_FLOAT))
        {
            writeDecoration(out, indent, "precision", std::to_string(mPrecision));
        }
        if (mVersionMajor > 0 || mVersionMinor > 0)
        {
            writeDecoration(out, indent, "version",
                            std::to_string(mVersionMajor) + "." + std::to_string(mVersionMinor));
        }
        if (!lengthIsDefault && mLength > 0)
        {
            writeDecoration(out, indent, "length", std::to_string(mLength));
        }
    }

    for (const auto& [name, attribute] : mAttributes)
    {
        const KZPointer<KZXMLNode>& attributeDefault = attribute->mDefault;
        if (attributeDefault && attributeDefault->mValue == attribute->mValue) continue;
        if (useTypeDecorations && isDecorationName(attribute->getNameText())) continue;
        out << indent << ' ' << attribute->getNameText() << "=\"" << escapeXML(attribute->mValue) << "\"\n";
    }

    // The start tag closes on the line of its last decoration or attribute.
    out.seekp(-1, std::ios_base::cur);

    if (!mChildren && mValue.empty())
    {
        out << " />\n";
        return;
    }
    out << ">\n";
    const std::string childIndent = indent + kChildIndent;
    for (KZPointer<KZXMLNode> child = getFirstChild(); child; child = child->getNextSibling())
    {
        child->writeToOstream(out, childIndent, useTypeDecorations);
    }
    if (!mValue.empty())
    {
        out << childIndent << escapeXML(getTextContents()) << '\n';
    }
    out << indent << "</" << getNameText() << ">\n";
}

std::string KZXMLNode::escapeXML(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            escaped += "&quot;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
