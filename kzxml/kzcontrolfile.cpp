// Settings files of KZControlGroup: structured-data XML maps, and the older
// form of one element per setting.
#include "kzcontrol.h"

#include "kzsdserialize.h"
#include "kzsdxmlparser.h"
#include "kzstring.h"

#include <expat.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    constexpr S32 kLegacyVersion = 101;
    // Settings files are read whole; a real one is far below this.
    constexpr S64 kMaxSettingsFileBytes = 64 * 1024 * 1024;
    // Read size of the older form's reader; the file streams through expat.
    constexpr size_t kLegacyReadChunk = 64 * 1024;

    // The root element of an older settings file and its children, each
    // with its "value" attribute when it has one.
    struct LegacyDocument
    {
        struct Setting
        {
            std::string mName;
            std::optional<std::string> mValue;
        };

        bool mHasRoot = false;
        std::optional<std::string> mVersion;
        std::vector<Setting> mSettings;
        S32 mDepth = 0;
    };

    std::optional<std::string> findAttribute(const XML_Char** attributes, const char* name)
    {
        for (const XML_Char** attribute = attributes; attribute[0]; attribute += 2)
        {
            if (std::strcmp(attribute[0], name) == 0) return std::string(attribute[1]);
        }
        return std::nullopt;
    }

    void XMLCALL legacyStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        LegacyDocument& document = *static_cast<LegacyDocument*>(data);
        ++document.mDepth;
        if (document.mDepth == 1)
        {
            document.mHasRoot = true;
            document.mVersion = findAttribute(attributes, "version");
        }
        else if (document.mDepth == 2)
        {
            document.mSettings.push_back({name, findAttribute(attributes, "value")});
        }
    }

    void XMLCALL legacyEnd(void* data, const XML_Char*)
    {
        --static_cast<LegacyDocument*>(data)->mDepth;
    }

    // False when the file cannot be read, is not well-formed XML or is
    // longer than a settings file can be.
    bool parseLegacyFile(const std::string& filename, LegacyDocument& document)
    {
        std::ifstream in(filename, std::ios::binary);
        if (!in) return false;
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (!parser) return false;
        XML_SetUserData(parser, &document);
        XML_SetElementHandler(parser, legacyStart, legacyEnd);
        std::vector<char> buffer(kLegacyReadChunk);
        S64 total = 0;
        bool ok = true;
        while (ok)
        {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize got = in.gcount();
            total += got;
            if (total > kMaxSettingsFileBytes)
            {
                ok = false;
                break;
            }
            const bool last = got < static_cast<std::streamsize>(buffer.size());
            ok = XML_Parse(parser, buffer.data(), static_cast<int>(got), last) == XML_STATUS_OK;
            if (last) break;
        }
        XML_ParserFree(parser);
        return ok;
    }

    // The older form's rectangle: left, bottom, width and height; missing
    // numbers read as 0.
    KZRect legacyRect(const std::string& text)
    {
        std::istringstream in(text);
        S32 numbers[4] = {0, 0, 0, 0};
        for (S32& number : numbers)
        {
            if (!(in >> number))
            {
                number = 0;
                break;
            }
        }
        const S32 left = numbers[0];
        const S32 bottom = numbers[1];
        return KZRect(left, bottom + numbers[3], left + numbers[2], bottom);
    }

    // The type's form of the value parsed from the text, or of the starting
    // value when the attribute is missing or its text does not parse.
    template <class T, class Parse>
    KZSD parsedValue(const std::optional<std::string>& attribute, T value, Parse parse)
    {
        if (attribute) parse(*attribute, value);
        return convert_to_kzsd(value);
    }

    // The value of an older file's "value" text for a setting of the type.
    // Undefined for KZSD settings, which the older form cannot carry.
    KZSD legacyValue(e_control_type type, const std::optional<std::string>& attribute)
    {
        switch (type)
        {
        case TYPE_U32:
            return parsedValue(attribute, U32(0), [](const std::string& text, U32& value)
                               { KZStringUtil::convertToU32(text, value); });
        case TYPE_S32:
            return parsedValue(attribute, S32(0), [](const std::string& text, S32& value)
                               { KZStringUtil::convertToS32(text, value); });
        case TYPE_F32:
            return parsedValue(attribute, F32(0.f),
                               [](const std::string& text, F32& value)
                               {
                                   F64 read = 0.0;
                                   if (KZStringUtil::convertToF64(text, read) && std::fabs(read) <= FLT_MAX)
                                   {
                                       value = static_cast<F32>(read);
                                   }
                               });
        case TYPE_BOOLEAN:
            return parsedValue(attribute, false, [](const std::string& text, bool& value)
                               { KZStringUtil::convertToBOOL(text, value); });
        case TYPE_STRING:
            return parsedValue(attribute, std::string(), [](const std::string& text, std::string& value)
                               { value = text; });
        case TYPE_VECTOR3:
            return parsedValue(attribute, KZVector3(), [](const std::string& text, KZVector3& value)
                               { KZVector3::parseVector3(text, &value); });
        case TYPE_VECTOR3D:
            return parsedValue(attribute, KZVector3d(), [](const std::string& text, KZVector3d& value)
                               { KZVector3d::parseVector3d(text, &value); });
        case TYPE_QUATERNION:
            return parsedValue(attribute, KZQuaternion(), [](const std::string& text, KZQuaternion& value)
                               { KZQuaternion::parseQuat(text, &value); });
        case TYPE_RECT:
            return parsedValue(attribute, KZRect(), [](const std::string& text, KZRect& value)
                               { value = legacyRect(text); });
        case TYPE_COLOR4:
            return parsedValue(attribute, KZColor4(0.f, 0.f, 0.f, 1.f), [](const std::string& text, KZColor4& value)
                               { KZColor4::parseColor4(text, &value); });
        case TYPE_COLOR3:
            return parsedValue(attribute, KZColor3(),
                               [](const std::string& text, KZColor3& value)
                               {
                                   KZVector3 read;
                                   if (KZVector3::parseVector3(text, &read)) value.setVec(read[VX], read[VY], read[VZ]);
                               });
        default:
            return KZSD();
        }
    }

    // How writing a settings file went: the temporary file could not be
    // created (opened false), or the error number of the first failure
    // after that (0 when all went well).
    struct WriteResult
    {
        bool mOpened = false;
        int mError = 0;
    };

    // Writes the whole text to a new file beside the target and renames it
    // over the target, so a failed write leaves the old file as it was. The
    // new file keeps the permissions of the one it replaces (a new one is
    // private to the user).
    WriteResult replaceFile(const std::string& filename, const std::string& text)
    {
        std::string temporary = filename + ".XXXXXX";
        const int descriptor = ::mkstemp(temporary.data());
        if (descriptor < 0) return {false, errno};
        struct stat existing{};
        if (::stat(filename.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        {
            ::fchmod(descriptor, existing.st_mode & 07777);
        }
        std::FILE* out = ::fdopen(descriptor, "wb");
        if (!out)
        {
            const int error = errno;
            ::close(descriptor);
            std::remove(temporary.c_str());
            return {false, error};
        }
        WriteResult result{true, 0};
        const auto check = [&result](bool ok)
        {
            if (!ok && result.mError == 0) result.mError = errno ? errno : EIO;
        };
        errno = 0;
        check(std::fwrite(text.data(), 1, text.size(), out) == text.size());
        check(std::fflush(out) == 0);
        check(::fsync(::fileno(out)) == 0);
        check(std::fclose(out) == 0);
        if (result.mError == 0) check(std::rename(temporary.c_str(), filename.c_str()) == 0);
        if (result.mError != 0) std::remove(temporary.c_str());
        return result;
    }
}

U32 KZControlGroup::loadFromFile(const std::string& filename, bool as_defaults, bool saved_values,
                                 bool allow_no_comment)
{
    KZSD settings;
    {
        std::ifstream in(filename, std::ios::binary);
        if (!in)
        {
            KZ_WARNS("Settings") << "Cannot find file " << filename << " to load." << KZ_ENDL;
            return 0;
        }
        const KZPointer<KZSDXMLParser> parser = new KZSDXMLParser();
        // A document of another root element reads as nothing at all.
        if (parser->parse(in, settings, kMaxSettingsFileBytes) <= 0)
        {
            KZ_WARNS("Settings") << "Unable to parse KZSD control file " << filename << ". Trying Legacy Method."
                                 << KZ_ENDL;
            in.close();
            return loadFromFileLegacy(filename, true, TYPE_STRING);
        }
    }

    U32 count = 0;
    for (auto entry = settings.beginMap(); entry != settings.endMap(); ++entry, ++count)
    {
        const std::string& name = entry->first;
        const KZSD& fields = entry->second;
        KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT;
        if (fields.has("Persist") && fields["Persist"].asInteger() == 0)
        {
            persist = KZControlVariable::PERSIST_NO;
        }
        const bool hidden = fields.has("HideFromEditor") && fields["HideFromEditor"].asInteger() != 0;
        const e_control_type type = typeStringToEnum(fields["Type"].asString());

        const KZControlVariablePtr existing = getControl(name);
        if (existing)
        {
            if (as_defaults)
            {
                // The shipped defaults disagree with the code: a broken
                // installation, not user data.
                if (type != existing->getType())
                {
                    KZ_ERRS() << "Mismatched type of control variable '" << name << "' found while loading '"
                              << filename << "'." << KZ_ENDL;
                }
                existing->setDefaultValue(fields["Value"]);
                existing->setPersist(persist);
                existing->setHiddenFromEditor(hidden);
                existing->setComment(fields["Comment"].asString());
            }
            else if (existing->getPersist() != KZControlVariable::PERSIST_NO)
            {
                existing->setValue(fields["Value"], saved_values);
            }
            continue;
        }

        if (type == TYPE_INVALID)
        {
            KZ_WARNS("Settings") << "Control " << name << " in " << filename << " has the unknown type '"
                                 << fields["Type"].asString() << "'; entry ignored." << KZ_ENDL;
            continue;
        }
        if (!as_defaults)
        {
            // Written by another build: kept and written back.
            persist = KZControlVariable::PERSIST_ALWAYS;
            if (getKey() == "Global")
            {
                KZ_INFOS("KZControlGroup") << "preserving unrecognized " << getKey() << " settings variable "
                                           << name << KZ_ENDL;
            }
        }
        std::string comment = fields["Comment"].asString();
        if (!as_defaults && comment.empty())
        {
            // A persisted setting needs a comment; one from outside without
            // it lives for this run only.
            comment = "Comment not provided, setting won't persist";
            persist = KZControlVariable::PERSIST_NO;
            if (!allow_no_comment)
            {
                KZ_WARNS() << "Control " << name
                           << " is missing a comment value. Setting will be marked as PERSIST_NO" << KZ_ENDL;
            }
        }
        declareControl(name, type, fields["Value"], comment, persist, hidden);
    }

    KZ_DEBUGS("Settings") << "Loaded " << count << " settings from " << filename << KZ_ENDL;
    return count;
}

U32 KZControlGroup::saveToFile(const std::string& filename, bool only_changed)
{
    KZSD settings;
    U32 count = 0;
    for (const auto& [name, control] : mNameTable)
    {
        if (!control)
        {
            KZ_WARNS("Settings") << "Tried to save invalid control: " << name << KZ_ENDL;
            continue;
        }
        if (!control->shouldSave(only_changed)) continue;
        KZSD& entry = settings[name];
        entry["Type"] = typeEnumToString(control->getType());
        entry["Comment"] = control->getComment();
        entry["Value"] = control->getSavedValue();
        ++count;
    }

    std::ostringstream text;
    KZSDSerialize::toPrettyXML(settings, text);
    const WriteResult written = replaceFile(filename, text.str());
    if (!written.mOpened)
    {
        KZ_WARNS("Settings") << "Unable to open settings file: " << filename << KZ_ENDL;
        return 0;
    }
    if (written.mError != 0)
    {
        KZ_WARNS("Settings") << "Unable to write settings file: " << filename << " ("
                             << std::strerror(written.mError) << ")" << KZ_ENDL;
        return 0;
    }
    KZ_INFOS("Settings") << "Saved to " << filename << KZ_ENDL;
    return count;
}

U32 KZControlGroup::loadFromFileLegacy(const std::string& filename, bool require_declaration,
                                       e_control_type declare_as)
{
    LegacyDocument document;
    if (!parseLegacyFile(filename, document))
    {
        KZ_WARNS("Settings") << "Unable to open control file " << filename << KZ_ENDL;
        return 0;
    }
    if (!document.mHasRoot || !document.mVersion)
    {
        KZ_WARNS("Settings") << "No valid settings header found in control file " << filename << KZ_ENDL;
        return 0;
    }
    S32 version = 0;
    if (!KZStringUtil::convertToS32(*document.mVersion, version) || version != kLegacyVersion)
    {
        KZ_INFOS("Settings") << filename << " does not appear to be a version " << kLegacyVersion << " controls file"
                             << KZ_ENDL;
        return 0;
    }

    U32 count = 0;
    for (const LegacyDocument::Setting& setting : document.mSettings)
    {
        if (!controlExists(setting.mName))
        {
            if (require_declaration)
            {
                if (!setting.mName.empty())
                {
                    KZ_WARNS("Settings") << "KZControlGroup::loadFromFile() : Trying to set \"" << setting.mName
                                         << "\", setting doesn't exist." << KZ_ENDL;
                }
                continue;
            }
            if (declare_as == TYPE_COLOR4)
            {
                declareControl(setting.mName, TYPE_COLOR4, KZColor4(1.f, 1.f, 1.f, 1.f).getValue(), std::string(),
                               KZControlVariable::PERSIST_NO);
            }
            else
            {
                declareControl(setting.mName, TYPE_STRING, KZSD(std::string()), std::string(),
                               KZControlVariable::PERSIST_NO);
            }
        }

        const KZControlVariablePtr control = getControl(setting.mName);
        if (!control || control->isType(TYPE_KZSD)) continue;
        control->setValue(legacyValue(control->getType(), setting.mValue), true);
        ++count;
    }
    return count;
}
