#include "kzcontrol.h"

#include "kzcallstacks.h"
#include "kzfile.h"
#include "kzpointer.h"
#include "kzsdnotationparser.h"
#include "kzsdserialize.h"
#include "kzstring.h"
#include "kztimer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace
{
    // Where the user is sent when the shipped settings are broken.
    constexpr const char* kDownloadAddress = "https://www.vantora.com/download";
    constexpr const char* kSupportAddress = "https://support.vantora.com";

    constexpr const char* kSettingsProfileName = "settings_profile.log";

    // Accesses counted by every profiling group since the profile was last
    // written: a map of setting name to count (undefined before the first).
    // Main thread only, like the groups that count.
    struct SettingsProfile
    {
        KZSD mCounts;
        F64 mStartTime = 0.0; // seconds; 0 until the first counted access
        std::string mDirectory;
    };

    SettingsProfile& profile()
    {
        static SettingsProfile sProfile;
        return sProfile;
    }

    bool elementsEqualAsReals(const KZSD& a, const KZSD& b, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (a[i].asReal() != b[i].asReal()) return false;
        }
        return true;
    }

    bool elementsEqualAsIntegers(const KZSD& a, const KZSD& b, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (a[i].asInteger() != b[i].asInteger()) return false;
        }
        return true;
    }

    // Exact float comparison, so a NaN component makes the values unequal.
    template <size_t N>
    bool componentsEqual(const F32 (&a)[N], const F32 (&b)[N])
    {
        for (size_t i = 0; i < N; ++i)
        {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    KZColor4 color4FromSD(const KZSD& value)
    {
        KZColor4 color;
        color.setValue(value);
        return color;
    }

    void warnMismatch(const char* prefix, std::string_view name, e_control_type type, const KZSD& value)
    {
        KZ_WARNS("ControlErrors") << prefix << name << ": " << KZControlGroup::typeEnumToString(type) << " "
                                  << value << KZ_ENDL;
    }

    // The conversion when the setting has the accepted type, else the
    // mismatch warning and the fallback.
    template <class T, class Convert>
    T convertChecked(const KZSD& value, e_control_type type, std::string_view name, e_control_type accepted,
                     const char* prefix, const T& fallback, Convert convert)
    {
        if (type == accepted) return convert(value);
        warnMismatch(prefix, name, type, value);
        return fallback;
    }
}

// ---------------------------------------------------------------------------
// KZControlVariable

KZControlVariable::KZControlVariable(const std::string& name, e_control_type type, const KZSD& initial,
                                     const std::string& comment, ePersist persist, bool hidefromsettingseditor)
    : mName(name), mComment(comment), mType(type), mPersist(persist), mHideFromEditor(hidefromsettingseditor)
{
    if (mPersist != PERSIST_NO && mComment.empty())
    {
        KZError::KZUserWarningMsg::show(
            "Vantora failed to initialize settings. Setting " + mName +
                " is invalid. Either settings' files were supplied incorrectly or default files were corrupted."
                "\n\nPlease reinstall viewer from " +
                kDownloadAddress + " and contact " + kSupportAddress + " if issue persists after reinstall.",
            -1);
        KZ_ERRS() << "Must supply a comment for control " << mName << KZ_ENDL;
    }
    mValues.push_back(initial);
}

KZControlVariable::~KZControlVariable() = default;

bool KZControlVariable::kzsd_compare(const KZSD& a, const KZSD& b) const
{
    switch (mType)
    {
    case TYPE_U32:
    case TYPE_S32:
        return a.asInteger() == b.asInteger();
    case TYPE_F32:
        return a.asReal() == b.asReal();
    case TYPE_BOOLEAN:
        return a.asBoolean() == b.asBoolean();
    case TYPE_STRING:
        return a.asString() == b.asString();
    case TYPE_VECTOR3:
    case TYPE_VECTOR3D:
        return elementsEqualAsReals(a, b, 3);
    case TYPE_QUATERNION:
        return componentsEqual(KZQuaternion(a).mQ, KZQuaternion(b).mQ);
    case TYPE_RECT:
        return elementsEqualAsIntegers(a, b, 4);
    case TYPE_COLOR4:
        return componentsEqual(color4FromSD(a).mV, color4FromSD(b).mV);
    case TYPE_COLOR3:
        return componentsEqual(KZColor3(a).mV, KZColor3(b).mV);
    default: // KZSD: unequal to everything, itself included
        return false;
    }
}

KZSD KZControlVariable::getComparableValue(const KZSD& value) const
{
    if (mType == TYPE_BOOLEAN && value.isString())
    {
        bool result = false;
        KZStringUtil::convertToBOOL(value.asString(), result);
        return KZSD(result);
    }
    if (mType == TYPE_KZSD && value.isString())
    {
        std::istringstream text(value.asString());
        KZSD parsed;
        const KZPointer<KZSDNotationParser> parser = new KZSDNotationParser();
        if (parser->parse(text, parsed, KZSDParser::SIZE_UNLIMITED) > 0)
        {
            return parsed;
        }
        return value;
    }
    return value;
}

void KZControlVariable::fireCommit(const KZSD& previous)
{
    // Copies: a slot may change this variable while the signal runs.
    const KZSD current = getValue();
    mCommitSignal(this, current, previous);
}

void KZControlVariable::setValue(const KZSD& value, bool saved_value)
{
    if (!mValidateSignal(this, value)) return;

    const KZSD comparable = getComparableValue(value);
    const KZSD previous = getValue();
    const bool changed = !kzsd_compare(previous, comparable);

    if (saved_value)
    {
        mValues.resize(1);
        if (!kzsd_compare(mValues.front(), comparable))
        {
            mValues.push_back(comparable);
        }
    }
    else if (changed)
    {
        if (mValues.size() > 2) mValues.resize(2);
        if (mValues.size() == 1) mValues.push_back(mValues.front());
        mValues.push_back(comparable);
    }

    if (changed) fireCommit(previous);
}

void KZControlVariable::resetToDefault(bool notify)
{
    const KZSD previous = getValue();
    mValues.resize(1);
    if (notify) fireCommit(previous);
}

void KZControlVariable::setDefaultValue(const KZSD& value)
{
    const KZSD comparable = getComparableValue(value);
    const KZSD previous = getValue();
    const bool changed = !kzsd_compare(previous, comparable);
    mValues.resize(1);
    mValues.front() = comparable;
    if (changed) fireCommit(previous);
}

bool KZControlVariable::shouldSave(bool only_changed) const
{
    if (mPersist == PERSIST_NO) return false;
    if (mPersist == PERSIST_ALWAYS || !only_changed) return true;
    if (isAtDefault()) return false;
    return !kzsd_compare(getSavedValue(), getDefault());
}

// ---------------------------------------------------------------------------
// Conversions

template <> e_control_type get_control_type<U32>() { return TYPE_U32; }
template <> e_control_type get_control_type<S32>() { return TYPE_S32; }
template <> e_control_type get_control_type<F32>() { return TYPE_F32; }
template <> e_control_type get_control_type<bool>() { return TYPE_BOOLEAN; }
template <> e_control_type get_control_type<std::string>() { return TYPE_STRING; }
template <> e_control_type get_control_type<KZVector3>() { return TYPE_VECTOR3; }
template <> e_control_type get_control_type<KZVector3d>() { return TYPE_VECTOR3D; }
template <> e_control_type get_control_type<KZQuaternion>() { return TYPE_QUATERNION; }
template <> e_control_type get_control_type<KZRect>() { return TYPE_RECT; }
template <> e_control_type get_control_type<KZColor4>() { return TYPE_COLOR4; }
template <> e_control_type get_control_type<KZColor3>() { return TYPE_COLOR3; }
template <> e_control_type get_control_type<KZSD>() { return TYPE_KZSD; }

template <> KZSD convert_to_kzsd<U32>(const U32& value) { return KZSD(value); }
template <> KZSD convert_to_kzsd<S32>(const S32& value) { return KZSD(value); }
template <> KZSD convert_to_kzsd<F32>(const F32& value) { return KZSD(F64(value)); }
template <> KZSD convert_to_kzsd<bool>(const bool& value) { return KZSD(value); }
template <> KZSD convert_to_kzsd<std::string>(const std::string& value) { return KZSD(value); }
template <> KZSD convert_to_kzsd<KZVector3>(const KZVector3& value) { return value.getValue(); }
template <> KZSD convert_to_kzsd<KZVector3d>(const KZVector3d& value) { return value.getValue(); }
template <> KZSD convert_to_kzsd<KZQuaternion>(const KZQuaternion& value) { return value.getValue(); }
template <> KZSD convert_to_kzsd<KZRect>(const KZRect& value) { return value.getValue(); }
template <> KZSD convert_to_kzsd<KZColor4>(const KZColor4& value) { return value.getValue(); }
template <> KZSD convert_to_kzsd<KZColor3>(const KZColor3& value) { return value.getValue(); }
template <> KZSD convert_to_kzsd<KZSD>(const KZSD& value) { return value; }

template <>
U32 convert_from_kzsd<U32>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<U32>(value, type, name, TYPE_U32, "Invalid U32 value for ", 0,
                               [](const KZSD& sd) { return static_cast<U32>(sd.asInteger()); });
}

template <>
S32 convert_from_kzsd<S32>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<S32>(value, type, name, TYPE_S32, "Invalid S32 value for ", 0,
                               [](const KZSD& sd) { return sd.asInteger(); });
}

template <>
F32 convert_from_kzsd<F32>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<F32>(value, type, name, TYPE_F32, "Invalid F32 value for ", 0.f,
                               [](const KZSD& sd) { return static_cast<F32>(sd.asReal()); });
}

template <>
bool convert_from_kzsd<bool>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<bool>(value, type, name, TYPE_BOOLEAN, "Invalid bool value for ", false,
                                [](const KZSD& sd) { return sd.asBoolean(); });
}

template <>
std::string convert_from_kzsd<std::string>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<std::string>(value, type, name, TYPE_STRING, "Invalid string value for ", std::string(),
                                       [](const KZSD& sd) { return sd.asString(); });
}

template <>
KZVector3 convert_from_kzsd<KZVector3>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<KZVector3>(value, type, name, TYPE_VECTOR3, "Invalid KZVector3 value for ",
                                     KZVector3::zero, [](const KZSD& sd) { return KZVector3(sd); });
}

template <>
KZVector3d convert_from_kzsd<KZVector3d>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<KZVector3d>(value, type, name, TYPE_VECTOR3D, "Invalid KZVector3d value for ",
                                      KZVector3d::zero, [](const KZSD& sd) { return kz_vector3d_from_sd(sd); });
}

template <>
KZRect convert_from_kzsd<KZRect>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<KZRect>(value, type, name, TYPE_RECT, "Invalid rect value for ", KZRect::null,
                                  [](const KZSD& sd)
                                  {
                                      KZRect rect;
                                      rect.setValue(sd);
                                      return rect;
                                  });
}

template <>
KZColor4 convert_from_kzsd<KZColor4>(const KZSD& value, e_control_type type, std::string_view name)
{
    if (type != TYPE_COLOR4)
    {
        KZ_WARNS("ControlErrors") << "Control " << name << " not a color" << KZ_ENDL;
        return KZColor4(1.f, 1.f, 1.f, 1.f);
    }
    // Out-of-range channels are reported (the first only) but kept.
    static constexpr const char* kChannelWarnings[] = {" red value out of range: ", " green value out of range: ",
                                                       " blue value out of range: ", " alpha value out of range: "};
    const KZColor4 color = color4FromSD(value);
    for (size_t channel = 0; channel < 4; ++channel)
    {
        if (color.mV[channel] < 0.f || color.mV[channel] > 1.f)
        {
            KZ_WARNS("Settings") << "Color " << name << kChannelWarnings[channel] << color << KZ_ENDL;
            break;
        }
    }
    return color;
}

template <>
KZColor3 convert_from_kzsd<KZColor3>(const KZSD& value, e_control_type type, std::string_view name)
{
    return convertChecked<KZColor3>(value, type, name, TYPE_COLOR3, "Invalid KZColor3 value for ", KZColor3::white,
                                    [](const KZSD& sd) { return KZColor3(sd); });
}

template <>
KZSD convert_from_kzsd<KZSD>(const KZSD& value, e_control_type, std::string_view)
{
    return value;
}

// ---------------------------------------------------------------------------
// KZControlGroup

KZControlGroup::KZControlGroup(const std::string& name)
    : KZInstanceTracker(name), mSettingsProfile(std::getenv("KZ_SETTINGS_PROFILE") != nullptr)
{
    mNameTable.max_load_factor(1.0f);
}

KZControlGroup::~KZControlGroup()
{
    cleanup();
}

void KZControlGroup::setProfileDirectory(const std::string& directory)
{
    profile().mDirectory = directory;
}

void KZControlGroup::cleanup()
{
    if (mSettingsProfile && profile().mCounts.size() > 0)
    {
        writeSettingsProfile();
    }
    mNameTable.clear();
}

void KZControlGroup::writeSettingsProfile()
{
    SettingsProfile& state = profile();
    const std::string path =
        state.mDirectory.empty() ? kSettingsProfileName : state.mDirectory + "/" + kSettingsProfileName;
    std::FILE* out = KZFile::fopen(path, "w");
    if (!out)
    {
        KZ_WARNS("SettingsProfile") << "Error opening " << kSettingsProfileName << KZ_ENDL;
        return;
    }

    const S32 runtime = static_cast<S32>(KZTimer::getTotalSeconds() - state.mStartTime);
    const std::string header =
        kzformat("Runtime (seconds): %d\n\n No. accesses   Avg. accesses/sec  Name\n", static_cast<int>(runtime));
    if (std::fwrite(header.data(), 1, header.size(), out) < header.size())
    {
        KZ_WARNS("SettingsProfile") << "Failed to write settings profile header" << KZ_ENDL;
    }

    std::vector<std::pair<std::string, U32>> counts;
    for (auto entry = state.mCounts.beginMap(); entry != state.mCounts.endMap(); ++entry)
    {
        counts.emplace_back(entry->first, static_cast<U32>(entry->second.asInteger()));
    }
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    if (runtime != 0)
    {
        for (const auto& [name, count] : counts)
        {
            const U32 rate = count / static_cast<U32>(runtime);
            if (rate <= 1) continue;
            const std::string line =
                kzformat("%13d        %7d       %s", static_cast<int>(count), static_cast<int>(rate), name.c_str()) +
                "\n";
            if (std::fwrite(line.data(), 1, line.size(), out) < line.size())
            {
                KZ_WARNS("SettingsProfile") << "Failed to write settings profile" << KZ_ENDL;
            }
        }
    }
    state.mCounts = KZSD::emptyMap();
    std::fclose(out);
}

void KZControlGroup::incrCount(std::string_view name)
{
    SettingsProfile& state = profile();
    if (state.mStartTime == 0.0)
    {
        state.mStartTime = KZTimer::getTotalSeconds();
    }
    KZSD& count = state.mCounts[name];
    count = count.asInteger() + 1;
}

KZControlVariablePtr KZControlGroup::getControl(std::string_view name)
{
    if (mSettingsProfile) incrCount(name);
    const auto found = mNameTable.find(name);
    return found == mNameTable.end() ? KZControlVariablePtr() : found->second;
}

bool KZControlGroup::controlExists(std::string_view name) const
{
    return mNameTable.find(name) != mNameTable.end();
}

KZControlVariable* KZControlGroup::declareControl(const std::string& name, e_control_type type,
                                                  const KZSD& initial_val, const std::string& comment,
                                                  KZControlVariable::ePersist persist, bool hidefromsettingseditor)
{
    // Outside data never gets here with a type outside the table: the file
    // loader refuses such entries.
    KZ_ASSERT(type >= TYPE_U32 && type < TYPE_COUNT);

    const KZControlVariablePtr existing = getControl(name);
    if (existing)
    {
        if (persist != KZControlVariable::PERSIST_NO && existing->isType(type))
        {
            if (!existing->kzsd_compare(existing->getDefault(), initial_val))
            {
                // Created by a settings file before the code declared it: the
                // code's default, the file's value.
                const KZSD current = existing->getValue();
                existing->setDefaultValue(initial_val);
                existing->setValue(current, true);
            }
        }
        else
        {
            KZ_WARNS("Settings") << "Control named " << name << " already exists, ignoring new declaration."
                                 << KZ_ENDL;
        }
        return existing.get();
    }

    KZControlVariablePtr control =
        new KZControlVariable(name, type, initial_val, comment, persist, hidefromsettingseditor);
    KZControlVariable* const result = control.get();
    mNameTable[name] = std::move(control);
    return result;
}

KZSD KZControlGroup::asKZSD(bool only_changed)
{
    KZSD result = KZSD::emptyArray();
    for (const auto& [name, control] : mNameTable)
    {
        if (!control || control->isType(TYPE_STRING)) continue;
        if (only_changed && control->isAtDefault()) continue;
        result[name] = get<KZSD>(name);
    }
    return result;
}

void KZControlGroup::applyToAll(ApplyFunctor* func)
{
    for (const auto& [name, control] : mNameTable)
    {
        func->apply(name, control.get());
    }
}

e_control_type KZControlGroup::typeStringToEnum(const std::string& typestr)
{
    const auto found = std::find(mTypeString.begin(), mTypeString.end(), typestr);
    return found == mTypeString.end() ? TYPE_INVALID : static_cast<e_control_type>(found - mTypeString.begin());
}

std::string KZControlGroup::typeEnumToString(e_control_type typeenum)
{
    KZ_ASSERT(typeenum >= TYPE_U32 && typeenum < TYPE_COUNT);
    return std::string(mTypeString[typeenum]);
}

void KZControlGroup::warnNotFound(std::string_view name)
{
    KZ_WARNS() << "Control " << name << " not found." << KZ_ENDL;
}

void KZControlGroup::warnInvalid(std::string_view name)
{
    KZ_WARNS() << "Invalid control " << name << KZ_ENDL;
}
