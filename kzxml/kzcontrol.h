// Settings ("controls"): named, typed values kept in named groups, read and
// written by name, cached for code that reads them every frame, and loaded
// from and saved to settings files.
//
//   KZControlGroup settings("Global");
//   settings.declareF32("RenderFarClip", 64.f, "Draw distance in metres", KZControlVariable::PERSIST_NON_DEFAULT);
//   settings.setF32("RenderFarClip", 128.f);        // a saved value
//   F32 far = settings.getF32("RenderFarClip");
//   static KZCachedControl<F32> farClip(settings, "RenderFarClip");
//   F32 sameFar = farClip;                           // follows every commit
//
// A variable keeps a list of at most three values: the default, then the saved
// value (the one a settings file receives), then the unsaved value (this run
// only, e.g. from the command line). The last one is current.
//
// Thread rule: groups and variables take no locks; keep every operation on a
// group and its variables on one thread (the main thread in the client). The
// group registry and the cache registries lock their own mutexes.
#pragma once

#include "kzerror.h"
#include "kzinstancetracker.h"
#include "kzpointer.h"
#include "kzrect.h"
#include "kzrefcount.h"
#include "kzsd.h"
#include "kzstdtypes.h"

#include "kzcolor3.h"
#include "kzquaternion.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "v4color.h"

// Under AddressSanitizer GCC 12 takes the unset group of a slot connected
// without one for an uninitialised read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#pragma GCC diagnostic pop

#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The value types of settings; the numbers and names are those of settings files.
enum e_control_type : S32
{
    TYPE_INVALID = -1, // a type name that names none of the types below
    TYPE_U32 = 0,
    TYPE_S32,
    TYPE_F32,
    TYPE_BOOLEAN,
    TYPE_STRING,
    TYPE_VECTOR3,
    TYPE_VECTOR3D,
    TYPE_QUATERNION,
    TYPE_RECT,
    TYPE_COLOR4,
    TYPE_COLOR3,
    TYPE_KZSD,
    TYPE_COUNT
};

// Calls every slot, also after one answered false, and answers whether all
// answered true (true without slots).
struct boost_boolean_combiner
{
    using result_type = bool;

    template <typename InputIterator>
    bool operator()(InputIterator first, InputIterator last) const
    {
        bool result = true;
        for (; first != last; ++first)
        {
            const bool answer = *first;
            result = result && answer;
        }
        return result;
    }
};

class KZControlVariable : public KZRefCount
{
    KZ_LOG_CLASS(KZControlVariable);

public:
    enum ePersist : S32
    {
        PERSIST_NO = 0,          // never written to a settings file
        PERSIST_NON_DEFAULT = 1, // written when the saved value differs from the default
        PERSIST_ALWAYS = 2       // always written
    };

    // (variable, proposed value); one false answer refuses the value.
    using validate_signal_t = boost::signals2::signal<bool(KZControlVariable*, const KZSD&), boost_boolean_combiner>;
    // (variable, new current value, previous current value), after a change.
    using commit_signal_t = boost::signals2::signal<void(KZControlVariable*, const KZSD&, const KZSD&)>;

    // The initial value is stored as given, not normalised. A persisted
    // setting without a comment is a broken settings set-up and fatal.
    KZControlVariable(const std::string& name, e_control_type type, const KZSD& initial, const std::string& comment,
                      ePersist persist = PERSIST_NON_DEFAULT, bool hidefromsettingseditor = false);

    const std::string& getName() const { return mName; }
    const std::string& getComment() const { return mComment; }
    void setComment(const std::string& comment) { mComment = comment; }
    e_control_type getType() const { return mType; }
    bool isType(e_control_type type) const { return mType == type; }
    ePersist getPersist() const { return mPersist; }
    void setPersist(ePersist persist) { mPersist = persist; }
    bool isHiddenFromEditor() const { return mHideFromEditor; }
    void setHiddenFromEditor(bool hide) { mHideFromEditor = hide; }

    const KZSD& getValue() const { return mValues.back(); }
    const KZSD& getDefault() const { return mValues.front(); }
    // The value a settings file receives: the saved value, else the default.
    const KZSD& getSavedValue() const { return mValues.size() > 1 ? mValues[1] : mValues[0]; }
    // Only a default; a saved value equal to it still counts as a change.
    bool isAtDefault() const { return mValues.size() == 1; }
    size_t valueCount() const { return mValues.size(); }

    commit_signal_t& getCommitSignal() { return mCommitSignal; }
    validate_signal_t& getValidateSignal() { return mValidateSignal; }

    // Equality under this setting's type; a KZSD-typed setting is never equal.
    bool kzsd_compare(const KZSD& a, const KZSD& b) const;
    // The proposed value as it is stored: a Boolean setting reads a string as
    // a boolean word (anything else is false), a KZSD-typed one parses a
    // string as notation (keeping the string when it does not parse).
    KZSD getComparableValue(const KZSD& value) const;

    // Validates, normalises and stores the value as the saved value (dropping
    // any unsaved one) or as an unsaved value; fires the commit signal when
    // the current value changed.
    void setValue(const KZSD& value, bool saved_value = true);
    // Drops the saved and unsaved values; with notify the commit signal
    // fires, changed or not.
    void resetToDefault(bool notify = false);
    // Replaces the default and drops the saved and unsaved values, without
    // validation; fires the commit signal when the current value changed.
    void setDefaultValue(const KZSD& value);
    // Whether a settings file written now holds this setting.
    bool shouldSave(bool only_changed) const;

protected:
    ~KZControlVariable() override;

private:
    void fireCommit(const KZSD& previous);

    const std::string mName;
    std::string mComment;
    const e_control_type mType;
    ePersist mPersist;
    bool mHideFromEditor;
    // Never empty, at most three: default, saved, unsaved.
    std::vector<KZSD> mValues;
    commit_signal_t mCommitSignal;
    validate_signal_t mValidateSignal;
};

using KZControlVariablePtr = KZPointer<KZControlVariable>;

// Type and structured-data form of each value type a setting can hold. U32
// travels as the signed integer with the same bits, F32 as a real, vectors,
// colours and the quaternion as arrays of reals, the rectangle as the integers
// left, top, right, bottom.
template <class T>
e_control_type get_control_type()
{
    return TYPE_COUNT; // not a setting type
}
template <> e_control_type get_control_type<U32>();
template <> e_control_type get_control_type<S32>();
template <> e_control_type get_control_type<F32>();
template <> e_control_type get_control_type<bool>();
template <> e_control_type get_control_type<std::string>();
template <> e_control_type get_control_type<KZVector3>();
template <> e_control_type get_control_type<KZVector3d>();
template <> e_control_type get_control_type<KZQuaternion>();
template <> e_control_type get_control_type<KZRect>();
template <> e_control_type get_control_type<KZColor4>();
template <> e_control_type get_control_type<KZColor3>();
template <> e_control_type get_control_type<KZSD>();

template <class T>
KZSD convert_to_kzsd(const T& value);
template <> KZSD convert_to_kzsd<U32>(const U32& value);
template <> KZSD convert_to_kzsd<S32>(const S32& value);
template <> KZSD convert_to_kzsd<F32>(const F32& value);
template <> KZSD convert_to_kzsd<bool>(const bool& value);
template <> KZSD convert_to_kzsd<std::string>(const std::string& value);
template <> KZSD convert_to_kzsd<KZVector3>(const KZVector3& value);
template <> KZSD convert_to_kzsd<KZVector3d>(const KZVector3d& value);
template <> KZSD convert_to_kzsd<KZQuaternion>(const KZQuaternion& value);
template <> KZSD convert_to_kzsd<KZRect>(const KZRect& value);
template <> KZSD convert_to_kzsd<KZColor4>(const KZColor4& value);
template <> KZSD convert_to_kzsd<KZColor3>(const KZColor3& value);
template <> KZSD convert_to_kzsd<KZSD>(const KZSD& value);

// The value of a setting of the given type read as a T. Reading under another
// type logs a warning (tag "ControlErrors") naming the setting and gives a
// fixed fallback; a KZSD read takes any type. name only words the warnings.
template <class T>
T convert_from_kzsd(const KZSD& value, e_control_type type, std::string_view name);
template <> U32 convert_from_kzsd<U32>(const KZSD& value, e_control_type type, std::string_view name);
template <> S32 convert_from_kzsd<S32>(const KZSD& value, e_control_type type, std::string_view name);
template <> F32 convert_from_kzsd<F32>(const KZSD& value, e_control_type type, std::string_view name);
template <> bool convert_from_kzsd<bool>(const KZSD& value, e_control_type type, std::string_view name);
template <>
std::string convert_from_kzsd<std::string>(const KZSD& value, e_control_type type, std::string_view name);
template <> KZVector3 convert_from_kzsd<KZVector3>(const KZSD& value, e_control_type type, std::string_view name);
template <>
KZVector3d convert_from_kzsd<KZVector3d>(const KZSD& value, e_control_type type, std::string_view name);
template <> KZRect convert_from_kzsd<KZRect>(const KZSD& value, e_control_type type, std::string_view name);
template <> KZColor4 convert_from_kzsd<KZColor4>(const KZSD& value, e_control_type type, std::string_view name);
template <> KZColor3 convert_from_kzsd<KZColor3>(const KZSD& value, e_control_type type, std::string_view name);
template <> KZSD convert_from_kzsd<KZSD>(const KZSD& value, e_control_type type, std::string_view name);

// What a typed read of a missing setting gives.
template <class T>
T missing_control_value()
{
    return T();
}
template <>
inline KZColor4 missing_control_value<KZColor4>()
{
    return KZColor4(0.f, 0.f, 0.f, 1.f);
}

class KZControlGroup : public KZInstanceTracker<KZControlGroup, std::string>
{
    KZ_LOG_CLASS(KZControlGroup);

public:
    // Hashes names as views, so lookups by string view build no string.
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    using ctrl_name_table_t = std::unordered_map<std::string, KZControlVariablePtr, NameHash, std::equal_to<>>;

    class ApplyFunctor
    {
    public:
        virtual ~ApplyFunctor() = default;
        // control is null for a name whose entry holds no variable.
        virtual void apply(const std::string& name, KZControlVariable* control) = 0;
    };

    // The names of the types in settings files, indexed by e_control_type.
    static constexpr std::array<std::string_view, TYPE_COUNT> mTypeString = {
        "U32", "S32", "F32", "Boolean", "String", "Vector3", "Vector3D", "Quaternion", "Rect", "Color4", "Color3",
        "KZSD"};

    // Registers the group under its name (a name already taken is fatal).
    // Accesses are counted for the settings profile when the environment
    // variable KZ_SETTINGS_PROFILE exists at construction.
    explicit KZControlGroup(const std::string& name);
    ~KZControlGroup() override;
    KZControlGroup(const KZControlGroup&) = delete;
    KZControlGroup& operator=(const KZControlGroup&) = delete;

    // Writes the settings profile when due, then drops every variable.
    void cleanup();

    // Null for a missing name (nothing logged).
    KZControlVariablePtr getControl(std::string_view name);
    // An entry holding no variable counts as present here, and only here.
    bool controlExists(std::string_view name) const;

    // Declares a new setting. A repeated persisted declaration of the same
    // type moves the default and keeps the current value as the saved value;
    // any other repeated declaration is ignored with a warning. Returns the
    // variable the group holds under the name (of whatever type).
    KZControlVariable* declareControl(const std::string& name, e_control_type type, const KZSD& initial_val,
                                      const std::string& comment, KZControlVariable::ePersist persist,
                                      bool hidefromsettingseditor = false);
    // The named declarations of the types that have one (never hidden from
    // the settings editor); the others go through declareControl.
    KZControlVariable* declareU32(const std::string& name, U32 initial_val, const std::string& comment,
                                  KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT)
    {
        return declareTyped(name, initial_val, comment, persist);
    }
    KZControlVariable* declareS32(const std::string& name, S32 initial_val, const std::string& comment,
                                  KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT)
    {
        return declareTyped(name, initial_val, comment, persist);
    }
    KZControlVariable* declareF32(const std::string& name, F32 initial_val, const std::string& comment,
                                  KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT)
    {
        return declareTyped(name, initial_val, comment, persist);
    }
    KZControlVariable* declareBOOL(const std::string& name, bool initial_val, const std::string& comment,
                                   KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT)
    {
        return declareTyped(name, initial_val, comment, persist);
    }
    KZControlVariable* declareRect(const std::string& name, const KZRect& initial_val, const std::string& comment,
                                   KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT)
    {
        return declareTyped(name, initial_val, comment, persist);
    }
    KZControlVariable* declareKZSD(const std::string& name, const KZSD& initial_val, const std::string& comment,
                                   KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT)
    {
        return declareTyped(name, initial_val, comment, persist);
    }

    // A map of setting name to current value, leaving out String settings
    // (and, with only_changed, settings at their default); an empty array
    // when nothing qualifies.
    KZSD asKZSD(bool only_changed);

    // Every entry, in the table's order (none in particular).
    void applyToAll(ApplyFunctor* func);

    // TYPE_INVALID for anything but one of the exact type names.
    static e_control_type typeStringToEnum(const std::string& typestr);
    // Defined for the valid types only.
    static std::string typeEnumToString(e_control_type typeenum);

    // Counts one access for the settings profile.
    void incrCount(std::string_view name);
    bool isProfiling() const { return mSettingsProfile; }
    // Where the settings profile is written ("settings_profile.log" in this
    // directory); the application points it at its logs directory.
    static void setProfileDirectory(const std::string& directory);

    // Typed access. A missing setting reads as the type's empty value with a
    // warning; a write of a missing setting or under another type is refused
    // with a warning. Writes store saved values.
    template <class T>
    T get(std::string_view name)
    {
        const KZControlVariablePtr control = getControl(name);
        if (control)
        {
            return convert_from_kzsd<T>(control->getValue(), control->getType(), name);
        }
        warnNotFound(name);
        return missing_control_value<T>();
    }

    template <class T>
    void set(std::string_view name, const T& value)
    {
        const KZControlVariablePtr control = getControl(name);
        if (control && control->isType(get_control_type<T>()))
        {
            control->setValue(convert_to_kzsd(value), true);
        }
        else
        {
            warnInvalid(name);
        }
    }

    bool getBOOL(std::string_view name) { return get<bool>(name); }
    S32 getS32(std::string_view name) { return get<S32>(name); }
    U32 getU32(std::string_view name) { return get<U32>(name); }
    F32 getF32(std::string_view name) { return get<F32>(name); }
    std::string getString(std::string_view name) { return get<std::string>(name); }
    KZVector3 getVector3(std::string_view name) { return get<KZVector3>(name); }
    KZVector3d getVector3d(std::string_view name) { return get<KZVector3d>(name); }
    KZRect getRect(std::string_view name) { return get<KZRect>(name); }
    KZColor4 getColor4(std::string_view name) { return get<KZColor4>(name); }
    KZColor3 getColor3(std::string_view name) { return get<KZColor3>(name); }
    KZSD getKZSD(std::string_view name) { return get<KZSD>(name); }

    void setBOOL(std::string_view name, bool value) { set<bool>(name, value); }
    void setS32(std::string_view name, S32 value) { set<S32>(name, value); }
    void setU32(std::string_view name, U32 value) { set<U32>(name, value); }
    void setF32(std::string_view name, F32 value) { set<F32>(name, value); }
    void setString(std::string_view name, const std::string& value) { set<std::string>(name, value); }
    void setVector3(std::string_view name, const KZVector3& value) { set<KZVector3>(name, value); }
    void setVector3d(std::string_view name, const KZVector3d& value) { set<KZVector3d>(name, value); }
    void setRect(std::string_view name, const KZRect& value) { set<KZRect>(name, value); }
    void setKZSD(std::string_view name, const KZSD& value) { set<KZSD>(name, value); }

    // Settings files (see kzcontrolfile.cpp). loadFromFile returns the number
    // of top-level entries processed; as_defaults: the file holds the
    // shipped defaults; saved_values: values become saved (or unsaved)
    // values; allow_no_comment: a new setting without a comment is taken
    // without a warning. A file that is not structured-data XML is read in
    // the older element-per-setting form.
    U32 loadFromFile(const std::string& filename, bool as_defaults, bool saved_values, bool allow_no_comment);
    // Writes the saved values of the settings that shouldSave(only_changed)
    // through a temporary file renamed over the target; the number written,
    // 0 when the file could not be written (the old file then stays).
    U32 saveToFile(const std::string& filename, bool only_changed);
    // The older form: a root element with version="101" and one element per
    // setting holding its value in the attribute "value". Returns the number
    // of values stored.
    U32 loadFromFileLegacy(const std::string& filename, bool require_declaration, e_control_type declare_as);

private:
    template <class T>
    KZControlVariable* declareTyped(const std::string& name, const T& initial_val, const std::string& comment,
                                    KZControlVariable::ePersist persist)
    {
        return declareControl(name, get_control_type<T>(), convert_to_kzsd(initial_val), comment, persist, false);
    }

    static void warnNotFound(std::string_view name);
    static void warnInvalid(std::string_view name);
    void writeSettingsProfile();

    ctrl_name_table_t mNameTable;
    const bool mSettingsProfile;
};

// Identifies the cache of one setting: a cache serves the setting of one
// group, so a per-account handle never reads the global setting of the same
// name.
struct KZControlCacheKey
{
    std::string mGroup;
    std::string mName;

    auto operator<=>(const KZControlCacheKey&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const KZControlCacheKey& key)
    {
        return out << key.mGroup << '.' << key.mName;
    }
};

// The shared, always current copy of one setting's value behind every
// KZCachedControl<T> of that setting.
template <class T>
class KZControlCache : public KZRefCount, public KZInstanceTracker<KZControlCache<T>, KZControlCacheKey>
{
    using Tracker = KZInstanceTracker<KZControlCache<T>, KZControlCacheKey>;

public:
    // Declares the setting (not persisted) when the group lacks it.
    KZControlCache(KZControlGroup& group, const std::string& name, const T& default_value,
                   const std::string& comment)
        : Tracker(KZControlCacheKey{group.getKey(), name})
    {
        if (!group.controlExists(name))
        {
            if (!declareTypedControl(group, name, default_value, comment))
            {
                KZ_ERRS() << "The control could not be created!!!" << KZ_ENDL;
            }
        }
        bindToControl(group, name);
    }

    // The setting must exist: a missing one is fatal.
    KZControlCache(KZControlGroup& group, const std::string& name)
        : Tracker(KZControlCacheKey{group.getKey(), name})
    {
        if (!group.controlExists(name))
        {
            KZ_ERRS() << "Control named " << name << " not found." << KZ_ENDL;
        }
        bindToControl(group, name);
    }

    const T& getValue() const { return mCachedValue; }

    bool declareTypedControl(KZControlGroup& group, const std::string& name, const T& default_value,
                             const std::string& comment)
    {
        const e_control_type type = get_control_type<T>();
        if (type < TYPE_U32 || type >= TYPE_COUNT) return false;
        group.declareControl(name, type, convert_to_kzsd(default_value), comment, KZControlVariable::PERSIST_NO,
                             false);
        return true;
    }

    void bindToControl(KZControlGroup& group, const std::string& name)
    {
        const KZControlVariablePtr control = group.getControl(name);
        if (!control) return; // an entry without a variable: the cache keeps T's empty value
        mType = control->getType();
        mCachedValue = convert_from_kzsd<T>(control->getValue(), mType, name);
        mConnection = control->getCommitSignal().connect(
            [this](KZControlVariable*, const KZSD& new_value, const KZSD&) { handleValueChange(new_value); });
    }

    // Always true.
    bool handleValueChange(const KZSD& new_value)
    {
        mCachedValue = convert_from_kzsd<T>(new_value, mType, "");
        return true;
    }

protected:
    ~KZControlCache() override = default;

private:
    T mCachedValue = missing_control_value<T>();
    e_control_type mType = TYPE_COUNT;
    boost::signals2::scoped_connection mConnection;
};

// A handle reading one setting without a lookup: the value is refreshed on
// every commit of the setting. Handles of the same group, setting and type
// share one cache.
template <class T>
class KZCachedControl
{
public:
    // Declares the setting (PERSIST_NO) when the group lacks it; an existing
    // setting keeps its own default and persist mode.
    KZCachedControl(KZControlGroup& group, const std::string& name, const T& default_value,
                    const std::string& comment = "Declared In Code")
    {
        mCachedControlPtr = KZControlCache<T>::getInstance(KZControlCacheKey{group.getKey(), name}).get();
        if (!mCachedControlPtr)
        {
            mCachedControlPtr = new KZControlCache<T>(group, name, default_value, comment);
        }
    }

    // The setting must exist: a missing one is fatal.
    KZCachedControl(KZControlGroup& group, const std::string& name)
    {
        mCachedControlPtr = KZControlCache<T>::getInstance(KZControlCacheKey{group.getKey(), name}).get();
        if (!mCachedControlPtr)
        {
            mCachedControlPtr = new KZControlCache<T>(group, name);
        }
    }

    operator const T&() const { return mCachedControlPtr->getValue(); }
    const T& operator()() const { return mCachedControlPtr->getValue(); }

private:
    KZPointer<KZControlCache<T>> mCachedControlPtr;
};
