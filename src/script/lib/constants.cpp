// The language's named constants (vbCrLf, vbTextCompare, vbLong, ...). A
// number that fits an Integer is an Integer (VarType(vbLong) is 2), a larger
// one a Long.
#include "script/lib/support.h"

namespace corvane::script::lib {

// Supplies the script's predefined names as one table of name and value pairs. The table is built
// on the first call and the same one is handed out afterwards, so callers share it and can only
// read it. Text values go straight into a Variant, while numbers pass through a small helper that
// chooses the 16-bit or the 32-bit type from the value itself.
const std::vector<NamedConstant>& Constants() {
  // The lambda is called on the spot, so the static is filled once even if several threads make
  // the first call together.
  static const std::vector<NamedConstant> constants = [] {
    auto L = [](int32_t v) {
      // Without the cast each number would be stored as a 32-bit value. vbArray (8192) takes this
      // branch, while vbYellow (0x00FFFF, 65535) is above 32767 and stays 32-bit.
      if (v >= INT16_MIN && v <= INT16_MAX) return Variant(static_cast<int16_t>(v));
      return Variant(v);
    };
    // Values repeat between groups (vbOK, vbSunday and vbNull are all 1), so a name cannot be
    // found back from its number. vbNullChar is built with an explicit length because a plain "\0"
    // literal would read as empty text. Colours hold red in the lowest byte, the layout RGB also
    // produces.
    return std::vector<NamedConstant>{
        // Text.
        {"vbCrLf", Variant("\r\n")},
        {"vbNewLine", Variant("\r\n")},
        {"vbCr", Variant("\r")},
        {"vbLf", Variant("\n")},
        {"vbTab", Variant("\t")},
        {"vbFormFeed", Variant("\f")},
        {"vbVerticalTab", Variant("\v")},
        {"vbNullChar", Variant(std::string(1, '\0'))},
        {"vbNullString", Variant("")},
        // Compare modes.
        {"vbBinaryCompare", L(0)},
        {"vbTextCompare", L(1)},
        {"vbDatabaseCompare", L(2)},
        // Tristate.
        {"vbTrue", L(-1)},
        {"vbFalse", L(0)},
        {"vbUseDefault", L(-2)},
        // VarType results.
        {"vbEmpty", L(0)},
        {"vbNull", L(1)},
        {"vbInteger", L(2)},
        {"vbLong", L(3)},
        {"vbSingle", L(4)},
        {"vbDouble", L(5)},
        {"vbCurrency", L(6)},
        {"vbDate", L(7)},
        {"vbString", L(8)},
        {"vbObject", L(9)},
        {"vbError", L(10)},
        {"vbBoolean", L(11)},
        {"vbVariant", L(12)},
        {"vbDataObject", L(13)},
        {"vbDecimal", L(14)},
        {"vbByte", L(17)},
        {"vbArray", L(8192)},
        // Days and weeks.
        {"vbUseSystemDayOfWeek", L(0)},
        {"vbSunday", L(1)},
        {"vbMonday", L(2)},
        {"vbTuesday", L(3)},
        {"vbWednesday", L(4)},
        {"vbThursday", L(5)},
        {"vbFriday", L(6)},
        {"vbSaturday", L(7)},
        {"vbUseSystem", L(0)},
        {"vbFirstJan1", L(1)},
        {"vbFirstFourDays", L(2)},
        {"vbFirstFullWeek", L(3)},
        // FormatDateTime formats.
        {"vbGeneralDate", L(0)},
        {"vbLongDate", L(1)},
        {"vbShortDate", L(2)},
        {"vbLongTime", L(3)},
        {"vbShortTime", L(4)},
        // Errors.
        {"vbObjectError", L(-2147221504)},
        // Colours.
        {"vbBlack", L(0x000000)},
        {"vbRed", L(0x0000FF)},
        {"vbGreen", L(0x00FF00)},
        {"vbYellow", L(0x00FFFF)},
        {"vbBlue", L(0xFF0000)},
        {"vbMagenta", L(0xFF00FF)},
        {"vbCyan", L(0xFFFF00)},
        {"vbWhite", L(0xFFFFFF)},
        // Message box buttons, icons and answers.
        {"vbOKOnly", L(0)},
        {"vbOKCancel", L(1)},
        {"vbAbortRetryIgnore", L(2)},
        {"vbYesNoCancel", L(3)},
        {"vbYesNo", L(4)},
        {"vbRetryCancel", L(5)},
        {"vbCritical", L(16)},
        {"vbQuestion", L(32)},
        {"vbExclamation", L(48)},
        {"vbInformation", L(64)},
        {"vbDefaultButton1", L(0)},
        {"vbDefaultButton2", L(256)},
        {"vbDefaultButton3", L(512)},
        {"vbDefaultButton4", L(768)},
        {"vbApplicationModal", L(0)},
        {"vbSystemModal", L(4096)},
        {"vbMsgBoxHelpButton", L(16384)},
        {"vbMsgBoxSetForeground", L(65536)},
        {"vbMsgBoxRight", L(524288)},
        {"vbMsgBoxRtlReading", L(1048576)},
        {"vbOK", L(1)},
        {"vbCancel", L(2)},
        {"vbAbort", L(3)},
        {"vbRetry", L(4)},
        {"vbIgnore", L(5)},
        {"vbYes", L(6)},
        {"vbNo", L(7)},
    };
  }();
  return constants;
}

}  // namespace corvane::script::lib
