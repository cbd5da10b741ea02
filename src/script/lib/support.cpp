/*
 * Built-ins read their arguments and work on text through these helpers. Argument readers go
 * through Arg, which turns an absent or Missing argument into nullptr, so each reader can apply
 * its own default. Text is walked by SequenceLength, and Decode, CharCount and ByteOffset all step
 * one byte over anything invalid, so their character positions agree. Decode and AppendChar share
 * the 0xDC00 mapping that carries invalid bytes through unchanged. Case folding works on single
 * decoded characters, which keeps lengths and positions stable for searching.
 */
#include "script/lib/support.h"

#include <locale.h>
#include <wctype.h>

#include <cmath>

namespace corvane::script::lib {

[[noreturn]] void Raise(int32_t number) { throw Error(number); }

// The pointer refers to an element of `args` and is valid only as long as that storage is.
const Variant* Arg(Args args, size_t i) {
  if (i >= args.size() || IsMissing(args[i])) return nullptr;
  return &args[i];
}

Variant ValueOf(Args args, size_t i) {
  const Variant* v = Arg(args, i);
  if (!v) return {};
  return v->IsObject() ? automation::DefaultValue(*v) : *v;
}

// An argument left out is not Null, so callers can apply a default to the one and raise or return
// Null for the other. For an object this evaluates the default value, and a later ValueOf does so
// again.
bool IsNullArg(Args args, size_t i) {
  const Variant* v = Arg(args, i);
  if (!v) return false;
  if (v->IsNull()) return true;
  return v->IsObject() && automation::DefaultValue(*v).IsNull();
}

// The fallback is returned as it is; range checks are left to the caller.
int32_t LongArg(Args args, size_t i, int32_t fallback) {
  const Variant* v = Arg(args, i);
  return v ? v->ToLong() : fallback;
}

std::string StringArg(Args args, size_t i) {
  const Variant* v = Arg(args, i);
  return v ? v->ToString() : std::string();
}

int CompareArg(Args args, size_t i, int fallback) {
  const Variant* v = Arg(args, i);
  if (!v) return fallback;
  int32_t mode = v->ToLong();
  if (mode != 0 && mode != 1) Raise(err::kInvalidProcedureCall);
  return mode;
}

// ---- UTF-8 ----

namespace {

// Valid UTF-8 cannot produce surrogates, so this range cannot clash with real characters. Bytes
// below 0x80 are valid alone, so only 0xDC80 to 0xDCFF occur.
constexpr char32_t kEscapedByte = 0xDC00;

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t SequenceLength(std::string_view s, size_t i, char32_t* out) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *out = c;
    return 1;
  }
  size_t n;
  char32_t cp;
  // C0 and C1 could only begin overlong forms, and F5 and up would exceed U+10FFFF, so they are
  // rejected as lead bytes.
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // No overlong forms, no surrogates, nothing beyond U+10FFFF.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  *out = cp;
  return n;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Created once, on first use, and kept. It is null if the locale cannot be created, and non-ASCII
// letters then keep their case.
locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = SequenceLength(s, i, &cp);
    if (n == 0) {
      // Only one byte is consumed, so a valid character right after a broken sequence is still
      // read: C3 41 gives 0xDCC3 and then 'A'.
      out.push_back(kEscapedByte + static_cast<unsigned char>(s[i]));
      ++i;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}

void AppendChar(std::string& out, char32_t c) {
  // Tested first because this range lies within the surrogates, which are replaced by U+FFFD
  // further down.
  if (c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF) {
    out.push_back(static_cast<char>(c - kEscapedByte));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // A lone surrogate (ChrW of one half) is written as U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendChar(out, c);
  return out;
}

// Must step exactly as Decode does, so that the count equals the length of the decoded text.
size_t CharCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    char32_t cp;
    size_t n = SequenceLength(s, i, &cp);
    i += n ? n : 1;
  }
  return count;
}

size_t ByteOffset(std::string_view s, size_t chars) {
  size_t i = 0;
  for (; i < s.size() && chars > 0; --chars) {
    char32_t cp;
    size_t n = SequenceLength(s, i, &cp);
    i += n ? n : 1;
  }
  return i;
}

char32_t LowerChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Escaped bytes skip the locale call, so folding leaves invalid input as it was.
  if (c >= kEscapedByte && c <= kEscapedByte + 0xFF) return c;
  locale_t loc = Utf8Locale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

char32_t UpperChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c >= kEscapedByte && c <= kEscapedByte + 0xFF) return c;
  locale_t loc = Utf8Locale();
  return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

std::string LowerText(std::string_view s) {
  if (IsAscii(s)) return automation::Lower(s);
  std::u32string t = Decode(s);
  for (char32_t& c : t) c = LowerChar(c);
  return Encode(t);
}

std::string UpperText(std::string_view s) {
  if (IsAscii(s)) return automation::Upper(s);
  std::u32string t = Decode(s);
  for (char32_t& c : t) c = UpperChar(c);
  return Encode(t);
}

int64_t FindText(const std::u32string& text, const std::u32string& find, size_t from, bool text_compare) {
  // A start equal to the length is allowed, and an empty `find` matches there.
  if (from > text.size()) return -1;
  size_t at;
  if (text_compare) {
    // Lowering copies keeps the caller's text intact, and an index found in the copy also holds
    // for the original.
    std::u32string a = text, b = find;
    for (char32_t& c : a) c = LowerChar(c);
    for (char32_t& c : b) c = LowerChar(c);
    at = a.find(b, from);
  } else {
    at = text.find(find, from);
  }
  return at == std::u32string::npos ? -1 : static_cast<int64_t>(at);
}

int CompareText(std::string_view a, std::string_view b, bool text_compare) {
  if (!text_compare) {
    // compare only promises a sign, so the result is reduced to -1, 0 or 1. Bytes compare as
    // unsigned, which for valid UTF-8 is code point order.
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  std::u32string x = Decode(a), y = Decode(b);
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    char32_t p = LowerChar(x[i]), q = LowerChar(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  // With all shared characters equal, the shorter text sorts first: "ab" against "ABC" gives -1.
  return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

}  // namespace corvane::script::lib
