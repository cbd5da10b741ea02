// Helpers the built-ins of every area share: reading arguments, Null and
// compare-mode rules, and text as characters.
//
// Text is UTF-8; a string position counts characters (code points), so a
// script sees the same positions as with the platform's 16-bit strings for
// every character of the Basic Multilingual Plane. A byte that is not part of
// valid UTF-8 counts as one character and comes back unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/library.h"

namespace corvane::script::lib {

using automation::Array;
using automation::Currency;
using automation::Date;
using automation::Error;
using automation::VarType;
namespace err = automation::err;
using Args = std::span<const Variant>;

// The argument at i, or nullptr when the script left it out (absent or Missing).
const Variant* Arg(Args args, size_t i);
// The argument at i with objects replaced by their default value; Empty
// when left out.
Variant ValueOf(Args args, size_t i);
// True when argument i is given and Null (after default members).
bool IsNullArg(Args args, size_t i);

// Argument i as a number of a given width, `fallback` when left out. Null
// raises 94, text that is no number 13, a value out of range 6.
int32_t LongArg(Args args, size_t i, int32_t fallback);
std::string StringArg(Args args, size_t i);

// Compare argument: 0 binary (the default), 1 text; other values raise 5.
int CompareArg(Args args, size_t i, int fallback = 0);

[[noreturn]] void Raise(int32_t number);

// ---- text as characters ----

// Characters of UTF-8 text; an invalid byte b becomes 0xDC00 + b.
std::u32string Decode(std::string_view s);
std::string Encode(std::u32string_view s);
void AppendChar(std::string& out, char32_t c);
size_t CharCount(std::string_view s);
// Byte offset of character `chars` (clamped to the end).
size_t ByteOffset(std::string_view s, size_t chars);

char32_t LowerChar(char32_t c);
char32_t UpperChar(char32_t c);
std::string LowerText(std::string_view s);
std::string UpperText(std::string_view s);

// Character position (0-based) of `find` in `text` from character `from`,
// or -1; text compare ignores letter case.
int64_t FindText(const std::u32string& text, const std::u32string& find, size_t from, bool text_compare);
// -1, 0 or 1, as StrComp.
int CompareText(std::string_view a, std::string_view b, bool text_compare);

// ---- the functions of each area ----

std::span<const Builtin> StringBuiltins();
std::span<const Builtin> ConversionBuiltins();
std::span<const Builtin> TypeBuiltins();
std::span<const Builtin> ArrayBuiltins();
std::span<const Builtin> MathBuiltins();
std::span<const Builtin> DateBuiltins();
std::span<const Builtin> FormatBuiltins();
std::span<const Builtin> EnvironmentBuiltins();

struct NamedConstant {
  std::string_view name;
  Variant value;
};
const std::vector<NamedConstant>& Constants();

}  // namespace corvane::script::lib

namespace corvane::script::lib {

// A value as a date serial, as CDate converts it: dates as they are, numbers
// as serials (error 6 outside the date range), date text read in US English
// (error 13 for text that is no date). Null raises 94.
double ToSerial(const Variant& v);
// Argument i as a date serial (after its default value).
double DateArg(Args args, size_t i);
// The platform clock as a date serial, whole seconds.
double NowSerial();

}  // namespace corvane::script::lib
