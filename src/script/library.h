// The language's runtime library: built-in functions and named constants.
//
// The engine looks a name up here when the script defines no variable,
// procedure or class of that name. Built-ins work on automation values only;
// whatever needs the engine itself (Eval, Execute, ExecuteGlobal, GetRef,
// CreateObject, the Err object, New) lives in the engine, not here.
//
// Arguments arrive evaluated, first to last, by value. An optional argument
// the script leaves out in the middle (`Replace(s, a, b, , , 1)`) arrives as
// `Missing()`; trailing ones that are left out are absent from the span. A
// wrong argument count raises error 450 (`CallBuiltin` checks it against
// min_args/max_args; the functions themselves read a missing argument as
// left out), a bad value the language's error (5, 6, 13, 94 ...), as an
// `automation::Error`. Objects among the arguments stand for their default
// value wherever a built-in needs a plain value.
//
// Locale: US English (1033). Dates read and write as m/d/yyyy and h:mm:ss
// AM/PM, the decimal point is ".", the thousands separator ",", the currency
// "$" before the amount with negative amounts in parentheses, two decimals by
// default. SetLocale may choose German (1031) instead, which FormatNumber,
// FormatCurrency, FormatPercent and FormatDateTime then follow; conversions
// (CStr, &, CDbl of text) stay US English. Text compare (vbTextCompare) compares characters after folding
// letter case; binary compare compares code points.
//
// Collections the library makes (RegExp's Matches and SubMatches) answer
// Count, Item(index) from 0 (also their default member), and `_NewEnum`, an
// enumerator of their items (automation/enumeration.h), which For Each walks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "automation/variant.h"

namespace corvane::script {

using automation::Variant;

// State a library call may keep between calls of one engine (the random
// number generator), and the seams it reads (the clock, through the platform).
inline constexpr int32_t kLocaleUsEnglish = 1033;
inline constexpr int32_t kLocaleGerman = 1031;

class LibraryContext {
 public:
  LibraryContext();
  int32_t locale = kLocaleUsEnglish;  // GetLocale, SetLocale
  // Rnd's generator state (24 bits); Randomize reseeds it.
  uint32_t rnd_seed;
  float last_rnd;
};

struct Builtin {
  std::string_view name;
  int8_t min_args;
  int8_t max_args;  // -1: any number
  Variant (*call)(std::span<const Variant> args, LibraryContext& ctx);
};

// The built-in function of that name (letter case ignored), or nullptr.
const Builtin* FindBuiltin(std::string_view name);

// Calls a built-in after checking the argument count (error 450).
Variant CallBuiltin(const Builtin& builtin, std::span<const Variant> args, LibraryContext& ctx);

// The named constant (vbCrLf, vbTextCompare, vbLong ...), or nullptr.
const Variant* FindConstant(std::string_view name);

// The value that stands for an optional argument left out in the middle.
const Variant& Missing();
bool IsMissing(const Variant& v);

// A new RegExp object, for the script's `New RegExp`.
automation::Ref<automation::Object> NewRegExp();

}  // namespace corvane::script
