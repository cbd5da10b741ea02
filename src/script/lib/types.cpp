// Type tests: IsEmpty, IsNull, IsNumeric, IsArray, IsObject, IsDate,
// VarType, TypeName.
#include "script/lib/support.h"

namespace corvane::script::lib {

namespace {

const Variant& Raw(Args a) {
  static const Variant empty;
  return a.empty() ? empty : a[0];
}

Variant IsEmpty(Args a, LibraryContext&) { return Variant(Raw(a).IsEmpty()); }
Variant IsNull(Args a, LibraryContext&) { return Variant(Raw(a).IsNull()); }
Variant IsArray(Args a, LibraryContext&) { return Variant(Raw(a).IsArray()); }
Variant IsObject(Args a, LibraryContext&) { return Variant(Raw(a).IsObject()); }
Variant IsNumeric(Args a, LibraryContext&) { return Variant(automation::IsNumeric(Raw(a))); }

// Dates, and text that reads as a date; numbers are not dates.
Variant IsDate(Args a, LibraryContext&) {
  Variant v;
  try {
    v = ValueOf(a, 0);
  } catch (const Error&) {
    return Variant(false);
  }
  if (v.type() == VarType::Date) return Variant(true);
  if (!v.IsString()) return Variant(false);
  try {
    ToSerial(v);
    return Variant(true);
  } catch (const Error&) {
    return Variant(false);
  }
}

// An object reports the type of its default value when it has one.
Variant VarType(Args a, LibraryContext&) {
  const Variant& v = Raw(a);
  if (v.IsObject() && v.AsObject()) {
    try {
      Variant d = automation::DefaultValue(v);
      return Variant(static_cast<int16_t>(d.type()));
    } catch (const Error&) {
      return Variant(static_cast<int16_t>(VarType::Object));
    }
  }
  return Variant(static_cast<int16_t>(v.type()));
}

Variant TypeName(Args a, LibraryContext&) { return Variant(automation::TypeName(Raw(a))); }

const Builtin kTypeBuiltins[] = {
    {"IsEmpty", 1, 1, IsEmpty}, {"IsNull", 1, 1, IsNull},   {"IsArray", 1, 1, IsArray},
    {"IsObject", 1, 1, IsObject}, {"IsNumeric", 1, 1, IsNumeric}, {"IsDate", 1, 1, IsDate},
    {"VarType", 1, 1, VarType}, {"TypeName", 1, 1, TypeName},
};

}  // namespace

std::span<const Builtin> TypeBuiltins() { return kTypeBuiltins; }

}  // namespace corvane::script::lib
