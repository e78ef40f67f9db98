// The calculator behind the client's numeric text fields: a resident may
// type PX + 0.5 into a position field or 360/7 into a rotation field.
// Expressions are upper-cased before parsing, so only upper-case names are
// ever found; named constants shadow variables of the same name. The build
// panels store the selected object's values under the names below.
// Main thread only.
#pragma once

#include "kzcalcparser.h"
#include "kzerror.h"

#include <map>
#include <string>

class KZCalc
{
public:
    inline static const char* const X_POS = "PX";
    inline static const char* const Y_POS = "PY";
    inline static const char* const Z_POS = "PZ";
    inline static const char* const X_SCALE = "SX";
    inline static const char* const Y_SCALE = "SY";
    inline static const char* const Z_SCALE = "SZ";
    inline static const char* const X_ROT = "RX";
    inline static const char* const Y_ROT = "RY";
    inline static const char* const Z_ROT = "RZ";
    inline static const char* const HOLLOW = "HLW";
    inline static const char* const CUT_BEGIN = "CB";
    inline static const char* const CUT_END = "CE";
    inline static const char* const PATH_BEGIN = "PB";
    inline static const char* const PATH_END = "PE";
    inline static const char* const TWIST_BEGIN = "TB";
    inline static const char* const TWIST_END = "TE";
    inline static const char* const X_SHEAR = "SHX";
    inline static const char* const Y_SHEAR = "SHY";
    inline static const char* const X_TAPER = "TPX";
    inline static const char* const Y_TAPER = "TPY";
    inline static const char* const RADIUS_OFFSET = "ROF";
    inline static const char* const REVOLUTIONS = "REV";
    inline static const char* const SKEW = "SKW";
    inline static const char* const X_HOLE = "HLX";
    inline static const char* const Y_HOLE = "HLY";
    inline static const char* const TEX_U_SCALE = "TSU";
    inline static const char* const TEX_V_SCALE = "TSV";
    inline static const char* const TEX_U_OFFSET = "TOU";
    inline static const char* const TEX_V_OFFSET = "TOV";
    inline static const char* const TEX_ROTATION = "TROT";
    inline static const char* const TEX_TRANSPARENCY = "TRNS";
    inline static const char* const TEX_GLOW = "GLOW";

    KZCalc();

    // The single calculator, created on first use; cleanUp destroys it.
    static KZCalc* getInstance();
    static void cleanUp();

    void setVar(const std::string& name, F32 value);
    // An undefined name is ignored.
    void clearVar(const std::string& name);
    // The constants stay.
    void clearAllVariables();

    // True only when the whole text was a valid expression. Never throws; on
    // failure result holds no meaningful value and getLastErrorPos() tells
    // where the text went wrong.
    bool evalString(const std::string& expression, F32& result);
    U64 getLastErrorPos() const { return mLastErrorPos; }

private:
    U64 mLastErrorPos = 0;
    KZCalcParser::SymbolTable mConstants;
    KZCalcParser::SymbolTable mVariables;

    static KZCalc* sInstance;
};
