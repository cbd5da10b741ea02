// Conversion built-ins: CInt, CLng, CByte, CCur, CSng, CDbl, CStr, CBool,
// CDate. Null raises 94; rounding is half to even; out of range raises 6.
#include "script/lib/support.h"

namespace corvane::script::lib {

namespace {

Variant Value(Args a) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  return ValueOf(a, 0);
}

Variant CInt(Args a, LibraryContext&) { return Variant(Value(a).ToInteger()); }
Variant CLng(Args a, LibraryContext&) { return Variant(Value(a).ToLong()); }
// CByte(True) is 255: True's bits in a byte.
Variant CByte(Args a, LibraryContext&) {
  Variant v = Value(a);
  if (v.type() == VarType::Boolean) return Variant(static_cast<uint8_t>(v.AsBool() ? 255 : 0));
  return Variant(v.ToByte());
}
Variant CCur(Args a, LibraryContext&) { return Variant(Value(a).ToCurrency()); }
Variant CSng(Args a, LibraryContext&) { return Variant(Value(a).ToSingle()); }
Variant CDbl(Args a, LibraryContext&) { return Variant(Value(a).ToDouble()); }
Variant CStr(Args a, LibraryContext&) { return Variant(Value(a).ToString()); }
// CBool also reads the written forms "#TRUE#" and "#FALSE#".
Variant CBool(Args a, LibraryContext&) {
  Variant v = Value(a);
  if (v.IsString()) {
    if (automation::EqualsNoCase(v.AsString(), "#TRUE#")) return Variant(true);
    if (automation::EqualsNoCase(v.AsString(), "#FALSE#")) return Variant(false);
  }
  return Variant(v.ToBool());
}

// CDate of numeric text is the date of that serial ("1" is 12/31/1899).
Variant CDate(Args a, LibraryContext&) {
  Variant v = Value(a);
  if (v.IsString()) {
    try {
      return Variant(Date{ToSerial(v)});
    } catch (const Error&) {
      auto n = automation::ParseNumber(v.AsString());
      if (!n) throw;
      return Variant(Date{ToSerial(Variant(*n))});
    }
  }
  return Variant(Date{ToSerial(v)});
}

const Builtin kConversionBuiltins[] = {
    {"CInt", 1, 1, CInt}, {"CLng", 1, 1, CLng}, {"CByte", 1, 1, CByte}, {"CCur", 1, 1, CCur},
    {"CSng", 1, 1, CSng}, {"CDbl", 1, 1, CDbl}, {"CStr", 1, 1, CStr},   {"CBool", 1, 1, CBool},
    {"CDate", 1, 1, CDate}, {"CVDate", 1, 1, CDate},
};

}  // namespace

std::span<const Builtin> ConversionBuiltins() { return kConversionBuiltins; }

}  // namespace corvane::script::lib
