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
Variant CByte(Args a, LibraryContext&) { return Variant(Value(a).ToByte()); }
Variant CCur(Args a, LibraryContext&) { return Variant(Value(a).ToCurrency()); }
Variant CSng(Args a, LibraryContext&) { return Variant(Value(a).ToSingle()); }
Variant CDbl(Args a, LibraryContext&) { return Variant(Value(a).ToDouble()); }
Variant CStr(Args a, LibraryContext&) { return Variant(Value(a).ToString()); }
Variant CBool(Args a, LibraryContext&) { return Variant(Value(a).ToBool()); }
Variant CDate(Args a, LibraryContext&) { return Variant(Date{ToSerial(Value(a))}); }

const Builtin kBuiltins[] = {
    {"CInt", 1, 1, CInt}, {"CLng", 1, 1, CLng}, {"CByte", 1, 1, CByte}, {"CCur", 1, 1, CCur},
    {"CSng", 1, 1, CSng}, {"CDbl", 1, 1, CDbl}, {"CStr", 1, 1, CStr},   {"CBool", 1, 1, CBool},
    {"CDate", 1, 1, CDate}, {"CVDate", 1, 1, CDate},
};

}  // namespace

std::span<const Builtin> ConversionBuiltins() { return kBuiltins; }

}  // namespace corvane::script::lib
