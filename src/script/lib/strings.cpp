// String built-ins: positions are 1-based and count characters; most return
// Null for a Null text argument.
#include <algorithm>
#include <cstdio>

#include "automation/trim.h"
#include "script/lib/support.h"

namespace corvane::script::lib {

namespace {

// Length or count argument: error 5 when negative.
int32_t NonNegative(Args args, size_t i, int32_t fallback) {
  // An explicit Null raises here, while an argument left out yields `fallback`, which then goes
  // through the same range check.
  if (Arg(args, i) && IsNullArg(args, i)) Raise(err::kInvalidUseOfNull);
  int32_t n = LongArg(args, i, fallback);
  if (n < 0) Raise(err::kInvalidProcedureCall);
  return n;
}

// Position argument: error 5 below 1.
int32_t Position(Args args, size_t i, int32_t fallback) {
  // Because the result is at least 1, callers can compute `start - 1` and cast it to size_t
  // without wrapping.
  if (Arg(args, i) && IsNullArg(args, i)) Raise(err::kInvalidUseOfNull);
  int32_t n = LongArg(args, i, fallback);
  if (n < 1) Raise(err::kInvalidProcedureCall);
  return n;
}

// The count is of characters, not bytes: "é" takes two bytes in UTF-8 but gives 1.
Variant Len(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(static_cast<int32_t>(CharCount(StringArg(a, 0))));
}

// The length is checked before the text, so a negative length raises error 5 even when the text is
// Null. A length beyond the end returns the whole text, since ByteOffset stops there.
Variant Left(Args a, LibraryContext&) {
  int32_t n = NonNegative(a, 1, 0);
  if (IsNullArg(a, 0)) return Variant::Null();
  std::string s = StringArg(a, 0);
  return Variant(s.substr(0, ByteOffset(s, static_cast<size_t>(n))));
}

// Turns "keep the last n" into "skip the first count - n". For "héllo" and 2, count is 5 and skip
// is 3; those three characters take 4 bytes, so the result is "lo".
Variant Right(Args a, LibraryContext&) {
  int32_t n = NonNegative(a, 1, 0);
  if (IsNullArg(a, 0)) return Variant::Null();
  std::string s = StringArg(a, 0);
  size_t count = CharCount(s);
  // The comparison comes before the subtraction because both values are unsigned; a length above
  // the count would otherwise wrap to a huge skip.
  size_t skip = count > static_cast<size_t>(n) ? count - static_cast<size_t>(n) : 0;
  return Variant(s.substr(ByteOffset(s, skip)));
}

Variant Mid(Args a, LibraryContext&) {
  int32_t start = Position(a, 1, 1);
  // -1 marks a length that was left out, meaning the rest of the text. NonNegative cannot return
  // it for a given argument, so the two cases stay apart.
  int32_t length = Arg(a, 2) ? NonNegative(a, 2, 0) : -1;
  if (IsNullArg(a, 0)) return Variant::Null();
  std::string s = StringArg(a, 0);
  // A start past the end is clamped to s.size(), where substr gives an empty string instead of
  // throwing.
  size_t from = ByteOffset(s, static_cast<size_t>(start - 1));
  if (length < 0) return Variant(s.substr(from));
  // The length counts characters from `from`, so it is measured on the remaining text and added as
  // bytes. Mid("héllo", 2, 3) has from = 1, and "éll" takes 4 bytes, so to = 5.
  size_t to = from + ByteOffset(std::string_view(s).substr(from), static_cast<size_t>(length));
  return Variant(s.substr(from, to - from));
}

Variant LCase(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(LowerText(StringArg(a, 0)));
}

Variant UCase(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(UpperText(StringArg(a, 0)));
}

// Trim, LTrim and RTrim remove spaces only, not tabs or line breaks.
Variant TrimSides(Args a, bool left, bool right) {
  if (IsNullArg(a, 0)) return Variant::Null();
  const std::string s = StringArg(a, 0);
  // `t` only views `s`, so `s` must live until the return copies the trimmed part into a new
  // string.
  std::string_view t = s;
  if (left) t = automation::TrimStart(t, automation::kSpaces);
  if (right) t = automation::TrimEnd(t, automation::kSpaces);
  return Variant(std::string(t));
}
Variant Trim(Args a, LibraryContext&) { return TrimSides(a, true, true); }
Variant LTrim(Args a, LibraryContext&) { return TrimSides(a, true, false); }
Variant RTrim(Args a, LibraryContext&) { return TrimSides(a, false, true); }

// The arguments of InStr and InStrB: [start, ]string1, string2[, compare].
struct FindArgs {
  size_t first;  // index of string1
  int32_t start;
  int compare;
  bool null;  // string1 or string2 is Null
};

// Reads the optional leading start by argument count: with three or more arguments the first one
// is the start, so a compare mode can be given only together with a start. Start and compare are
// validated before the Null flag is set, so a bad value in either raises even if a text is Null.
FindArgs ReadFindArgs(Args a) {
  FindArgs r{a.size() >= 3 ? size_t{1} : size_t{0}, 1, 0, false};
  if (r.first == 1) r.start = Position(a, 0, 1);
  r.compare = CompareArg(a, r.first + 2);
  r.null = IsNullArg(a, r.first) || IsNullArg(a, r.first + 1);
  return r;
}

// InStr([start, ]string1, string2[, compare])
Variant InStr(Args a, LibraryContext&) {
  auto [first, start, compare, null] = ReadFindArgs(a);
  if (null) return Variant::Null();
  std::u32string text = Decode(StringArg(a, first));
  std::u32string find = Decode(StringArg(a, first + 1));
  // This test precedes the one for an empty search text, so searching an empty text gives 0 even
  // when `find` is empty too. Otherwise an empty `find` matches at `start` itself.
  if (static_cast<size_t>(start) > text.size()) return Variant(int32_t{0});
  if (find.empty()) return Variant(start);
  int64_t at = FindText(text, find, static_cast<size_t>(start - 1), compare == 1);
  // FindText returns a 0-based index or -1, so adding 1 gives both the 1-based position and the 0
  // for no match.
  return Variant(static_cast<int32_t>(at + 1));
}

// InStrRev(string1, string2[, start[, compare]]): start -1 is the end.
Variant InStrRev(Args a, LibraryContext&) {
  if (Arg(a, 2) && IsNullArg(a, 2)) Raise(err::kInvalidUseOfNull);
  int32_t start = LongArg(a, 2, -1);
  // Only -1 is accepted below 1, because it stands for the end of the text.
  if (start == 0 || start < -1) Raise(err::kInvalidProcedureCall);
  int compare = CompareArg(a, 3);
  if (IsNullArg(a, 0) || IsNullArg(a, 1)) return Variant::Null();
  std::u32string text = Decode(StringArg(a, 0));
  std::u32string find = Decode(StringArg(a, 1));
  size_t end = start == -1 ? text.size() : static_cast<size_t>(start);
  if (end > text.size()) return Variant(int32_t{0});
  if (find.empty()) return Variant(static_cast<int32_t>(end));
  // Keeps `end - find.size()` below from wrapping around, as both are unsigned.
  if (find.size() > end) return Variant(int32_t{0});
  // Folding replaces characters one for one, so a position in the lowered text is also the
  // position in the original.
  if (compare == 1) {
    for (char32_t& c : text) c = LowerChar(c);
    for (char32_t& c : find) c = LowerChar(c);
  }
  // The match must end at or before position `end`.
  size_t at = text.rfind(find, end - find.size());
  // The second argument of rfind limits where a match may begin. For "abcabc", "bc" and start 5
  // that limit is 3, so the match at index 4, which would end past 5, is passed over and the one
  // at index 1 gives 2.
  return Variant(at == std::u32string::npos ? int32_t{0} : static_cast<int32_t>(at + 1));
}

// Replace(expression, find, replacewith[, start[, count[, compare]]]): the
// result begins at `start`.
Variant Replace(Args a, LibraryContext&) {
  // Unlike the functions that pass Null through, a Null in any of the three texts is an error
  // here.
  for (size_t i = 0; i < 3; ++i)
    if (IsNullArg(a, i)) Raise(err::kInvalidUseOfNull);
  int32_t start = Position(a, 3, 1);
  if (Arg(a, 4) && IsNullArg(a, 4)) Raise(err::kInvalidUseOfNull);
  // -1 means no limit on the number of replacements; 0 returns the text from `start` on unchanged.
  int32_t count = LongArg(a, 4, -1);
  if (count < -1) Raise(err::kInvalidProcedureCall);
  int compare = CompareArg(a, 5);
  std::u32string text = Decode(StringArg(a, 0));
  std::u32string find = Decode(StringArg(a, 1));
  std::u32string with = Decode(StringArg(a, 2));
  // An empty expression also ends here, because `start` is at least 1. The check must come before
  // the erase, which would throw for an offset past the end.
  if (static_cast<size_t>(start) > text.size()) return Variant("");
  text.erase(0, static_cast<size_t>(start - 1));
  // An empty `find` must not reach the loop: it would match at `pos` without moving it on, and
  // with no limit the loop would not end.
  if (find.empty() || count == 0) return Variant(Encode(text));
  // Text compare searches in lowered copies while the output is built from `text`, so the parts
  // that are not replaced keep their letter case. Both have the same length, which lets one index
  // serve for both.
  std::u32string folded_text, folded_find;
  if (compare == 1) {
    folded_text = text;
    folded_find = find;
    for (char32_t& c : folded_text) c = LowerChar(c);
    for (char32_t& c : folded_find) c = LowerChar(c);
  }
  const std::u32string& hay = compare == 1 ? folded_text : text;
  const std::u32string& needle = compare == 1 ? folded_find : find;
  std::u32string out;
  size_t pos = 0;
  // Replace("aXbxc", "x", "-", 2, 1, 1) starts from "Xbxc", replaces the first match and stops
  // with done = 1, giving "-bxc". `pos` moves past the match in the source, so inserted text is
  // not searched again.
  for (int32_t done = 0; count == -1 || done < count; ++done) {
    size_t at = hay.find(needle, pos);
    if (at == std::u32string::npos) break;
    out.append(text, pos, at - pos);
    out += with;
    pos = at + needle.size();
  }
  // Adds what follows the last match, or the whole text if there was none.
  out.append(text, pos, std::u32string::npos);
  return Variant(Encode(out));
}

// Split(expression[, delimiter[, count[, compare]]])
Variant Split(Args a, LibraryContext&) {
  if (IsNullArg(a, 0) || IsNullArg(a, 1)) Raise(err::kInvalidUseOfNull);
  if (Arg(a, 2) && IsNullArg(a, 2)) Raise(err::kInvalidUseOfNull);
  int32_t count = LongArg(a, 2, -1);
  if (count < -1) Raise(err::kInvalidProcedureCall);
  int compare = CompareArg(a, 3);
  std::string text = StringArg(a, 0);
  // A delimiter left out means a space, whereas one given as an empty string leads to a single
  // element holding the whole text.
  std::string delimiter = Arg(a, 1) ? StringArg(a, 1) : std::string(" ");
  std::vector<Variant> parts;
  if (text.empty() || count == 0) return Variant(Array::Of({}));
  if (delimiter.empty()) return Variant(Array::Of({Variant(text)}));
  std::u32string t = Decode(text), d = Decode(delimiter);
  size_t pos = 0;
  // The last element is kept for the remainder, so at most count - 1 cuts are made: Split("a,b,c",
  // ",", 2) gives "a" and "b,c". A count of 1 skips the loop and returns the text whole.
  while (count == -1 || static_cast<int32_t>(parts.size()) < count - 1) {
    int64_t at = FindText(t, d, pos, compare == 1);
    if (at < 0) break;
    parts.emplace_back(Encode(std::u32string_view(t).substr(pos, static_cast<size_t>(at) - pos)));
    pos = static_cast<size_t>(at) + d.size();
  }
  // The remainder is added even when empty, so a text that ends in a delimiter gets an empty last
  // element: "a," gives "a" and "".
  parts.emplace_back(Encode(std::u32string_view(t).substr(pos)));
  return Variant(Array::Of(std::move(parts)));
}

// Join(list[, delimiter]): a Null list is 94; a list that is no array, has
// more than one dimension or holds a Null is a type mismatch.
Variant Join(Args a, LibraryContext&) {
  if (IsNullArg(a, 0) || IsNullArg(a, 1)) Raise(err::kInvalidUseOfNull);
  Variant list = ValueOf(a, 0);
  if (!list.IsArray()) Raise(err::kTypeMismatch);
  const Array& arr = list.AsArray();
  if (arr.Dimensions() > 1) Raise(err::kTypeMismatch);
  std::string delimiter = Arg(a, 1) ? StringArg(a, 1) : std::string(" ");
  std::string out;
  // A flag is used because an empty `out` does not mean that no element was written: joining ""
  // and "a" with "," must give ",a".
  bool first = true;
  for (const Variant& e : arr.Elements()) {
    if (!first) out += delimiter;
    first = false;
    if (e.IsNull()) Raise(err::kTypeMismatch);
    out += e.IsString() ? e.AsString() : e.ToString();
  }
  return Variant(std::move(out));
}

// The compare mode is read first, so an invalid mode raises error 5 even when one of the texts is
// Null.
Variant StrComp(Args a, LibraryContext&) {
  int compare = CompareArg(a, 2);
  if (IsNullArg(a, 0) || IsNullArg(a, 1)) return Variant::Null();
  return Variant(static_cast<int16_t>(CompareText(StringArg(a, 0), StringArg(a, 1), compare == 1)));
}

// Encodes the character once and then copies its bytes, so a character of several bytes is
// repeated whole. `n` must not be negative, or the size_t cast would ask reserve for a huge size.
std::string Repeat(char32_t c, int32_t n) {
  std::string one;
  AppendChar(one, c);
  std::string out;
  out.reserve(one.size() * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) out += one;
  return out;
}

// Characters 128 to 159 of the platform's Western code page (1252); the other
// codes below 256 are the Latin-1 characters of the same number.
constexpr char32_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Expects a code from 0 to 255; the callers check or reduce it first. Only 128 to 159 differ from
// Latin-1, so 128 becomes U+20AC and 233 stays U+00E9.
char32_t FromAnsi(int32_t code) {
  if (code >= 128 && code < 160) return kCp1252High[code - 128];
  return static_cast<char32_t>(code);
}

// The reverse of FromAnsi. The table is searched first because it maps five codes, such as 0x81,
// to themselves; the other characters from U+0080 to U+009F then fail the Latin-1 test and become
// '?'.
int32_t ToAnsi(char32_t c) {
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return 128 + i;
  if (c < 256 && !(c >= 128 && c < 160)) return static_cast<int32_t>(c);
  // Decode stores an invalid byte b as 0xDC00 + b, so subtracting gives the byte back as its code.
  if (c >= 0xDC80 && c <= 0xDCFF) return static_cast<int32_t>(c - 0xDC00);  // a raw byte
  return '?';  // no character of the code page
}

// String(number, character): character is a code (taken Mod 256) or text.
Variant String(Args a, LibraryContext&) {
  if (IsNullArg(a, 0) || IsNullArg(a, 1)) return Variant::Null();
  int32_t n = NonNegative(a, 0, 0);
  // ValueOf replaces an object by its default value, so the choice between text and code is made
  // on the value itself.
  Variant c = ValueOf(a, 1);
  char32_t ch;
  if (c.IsString()) {
    std::u32string t = Decode(c.AsString());
    if (t.empty()) Raise(err::kInvalidProcedureCall);
    // Only the first character of the text is repeated; an empty text has none and raises error 5.
    ch = t[0];
  } else {
    int32_t code = c.ToLong() % 256;
    // The C++ remainder takes the sign of the dividend, so -1 % 256 is -1; adding 256 gives 255
    // and keeps the table index in FromAnsi within range.
    if (code < 0) code += 256;
    ch = FromAnsi(code);
  }
  return Variant(Repeat(ch, n));
}

// A Null count raises in NonNegative rather than giving a Null result.
Variant Space(Args a, LibraryContext&) { return Variant(std::string(static_cast<size_t>(NonNegative(a, 0, 0)), ' ')); }

// Reverses decoded characters rather than bytes, which would break up UTF-8 sequences. Null is an
// error here, not passed through.
Variant StrReverse(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  std::u32string t = Decode(StringArg(a, 0));
  std::reverse(t.begin(), t.end());
  return Variant(Encode(t));
}

// Shared by Asc and AscW: Null raises invalid use of Null and an empty text raises error 5, so
// both can rely on having a character.
char32_t FirstChar(Args a) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  std::u32string t = Decode(StringArg(a, 0));
  if (t.empty()) Raise(err::kInvalidProcedureCall);
  return t[0];
}

Variant Asc(Args a, LibraryContext&) { return Variant(static_cast<int16_t>(ToAnsi(FirstChar(a)))); }

// AscW: the first 16-bit unit, read as a signed Integer as the platform does.
Variant AscW(Args a, LibraryContext&) {
  char32_t c = FirstChar(a);
  if (c >= 0xDC80 && c <= 0xDCFF) c -= 0xDC00;
  // A character beyond 16 bits is represented by its high surrogate. For U+1F600 the offset 0xF600
  // shifted by 10 is 0x3D, giving 0xD83D, which is -10179 as a signed value.
  if (c > 0xFFFF) c = 0xD800 + ((c - 0x10000) >> 10);
  return Variant(static_cast<int16_t>(static_cast<uint16_t>(c)));
}

// Codes 128 to 159 go through the code page table, so Chr(128) gives U+20AC, which takes three
// bytes in UTF-8.
Variant Chr(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  int32_t code = LongArg(a, 0, 0);
  if (code < 0 || code > 255) Raise(err::kInvalidProcedureCall);
  std::string out;
  AppendChar(out, FromAnsi(code));
  return Variant(std::move(out));
}

Variant ChrW(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  int32_t code = LongArg(a, 0, 0);
  if (code < -32768 || code > 65535) Raise(err::kInvalidProcedureCall);
  // Accepts the negative numbers that AscW returns for units from 0x8000 up: -1 becomes 65535.
  if (code < 0) code += 65536;
  std::string out;
  AppendChar(out, static_cast<char32_t>(code));
  return Variant(std::move(out));
}

// Escape leaves letters, digits and @*_+-./ alone, writes other characters
// below 256 as %XX and the rest as %uXXXX.
// Escape(Null) is 94.
Variant Escape(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  std::string out;
  for (char32_t c : Decode(StringArg(a, 0))) {
    if (c >= 0xDC80 && c <= 0xDCFF) c -= 0xDC00;
    // The `c < 0x80` test comes before the cast to char, which would otherwise cut a larger
    // character down to some unrelated byte that might be in the list.
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 (c < 0x80 && std::string_view("@*_+-./").find(static_cast<char>(c)) != std::string_view::npos);
    char buf[16];
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else if (c < 256) {
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned>(c));
      out += buf;
    } else if (c <= 0xFFFF) {
      std::snprintf(buf, sizeof buf, "%%u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      // Characters above U+FFFF do not fit four hex digits and are written as two surrogate
      // halves: U+1F600 becomes %uD83D%uDE00. That longest form is 12 characters, which `buf`
      // holds with its terminator.
      unsigned v = static_cast<unsigned>(c - 0x10000);
      std::snprintf(buf, sizeof buf, "%%u%04X%%u%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
      out += buf;
    }
  }
  return Variant(std::move(out));
}

// Returns the value 0 to 15, or -1 for any other character, which HexAt uses to reject the whole
// group.
int HexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Reads `n` hex digits at t[i], or -1.
int32_t HexAt(const std::u32string& t, size_t i, size_t n) {
  // A group cut off by the end of the text is rejected as a whole, so nothing is read past the
  // end.
  if (i + n > t.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < n; ++k) {
    int d = HexDigit(t[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Unescape reads %XX and %uXXXX; anything else stays as it is.
Variant Unescape(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  std::u32string t = Decode(StringArg(a, 0));
  std::u32string out;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == '%') {
      int32_t v;
      // The four-digit form is tried first. When it fails, the two-digit test below fails as well,
      // since 'u' is no hex digit, and the '%' is copied as an ordinary character.
      if (i + 1 < t.size() && (t[i + 1] == 'u' || t[i + 1] == 'U') && (v = HexAt(t, i + 2, 4)) >= 0) {
        out.push_back(static_cast<char32_t>(v));
        i += 6;
        continue;
      }
      if ((v = HexAt(t, i + 1, 2)) >= 0) {
        // The two digits are a character code, not a UTF-8 byte: %E9 gives U+00E9, and %C3%A9
        // gives two characters.
        out.push_back(static_cast<char32_t>(v));
        i += 3;
        continue;
      }
    }
    out.push_back(t[i++]);
  }
  // Join surrogate pairs that %u escapes spelled out.
  std::u32string joined;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] >= 0xD800 && out[i] <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
      // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra increment
      // skips the low half that was just used.
      joined.push_back(0x10000 + ((out[i] - 0xD800) << 10) + (out[i + 1] - 0xDC00));
      ++i;
    } else {
      joined.push_back(out[i]);
    }
  }
  return Variant(Encode(joined));
}

// ---- the byte functions: text as the platform's 16-bit units, two bytes
// each, low byte first ----

std::string TextBytes(std::string_view text) {
  std::string bytes;
  // `u` must fit 16 bits, as the second byte is cut to char; larger characters are split into two
  // units before they get here.
  auto unit = [&](uint32_t u) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  };
  for (char32_t c : Decode(text)) {
    if (c >= 0xDC80 && c <= 0xDCFF) c -= 0xDC00;  // a raw byte
    if (c > 0xFFFF) {
      // U+1F600 becomes the units D83D and DE00, so the bytes are 3D D8 00 DE.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return bytes;
}

// Bytes back into text; a last odd byte becomes the character of its code.
std::string BytesText(std::string_view bytes) {
  std::u32string out;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // The cast through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
    // signed, which would set the high bits of the unit.
    uint32_t u = static_cast<uint8_t>(bytes[i]);
    if (i + 1 < bytes.size()) u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    // A low surrogate that follows a high one is merged into the character already stored, undoing
    // the split made by TextBytes.
    if (u >= 0xDC00 && u <= 0xDFFF && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF)
      out.back() = 0x10000 + ((out.back() - 0xD800) << 10) + (u - 0xDC00);
    else
      out.push_back(u);
  }
  return Encode(out);
}

// Gives 2 for each character up to U+FFFF and 4 for one beyond it.
Variant LenB(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(static_cast<int32_t>(TextBytes(StringArg(a, 0)).size()));
}

Variant AscB(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  std::string bytes = TextBytes(StringArg(a, 0));
  if (bytes.empty()) Raise(err::kInvalidProcedureCall);
  // This is the low byte of the first unit, so U+20AC gives 0xAC, which is 172.
  return Variant(static_cast<int16_t>(static_cast<uint8_t>(bytes[0])));
}

Variant ChrB(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  int32_t code = LongArg(a, 0, 0);
  if (code < 0 || code > 255) Raise(err::kInvalidProcedureCall);
  // A single byte takes the odd-byte path of BytesText and becomes the character with that code.
  return Variant(BytesText(std::string(1, static_cast<char>(code))));
}

Variant MidB(Args a, LibraryContext&) {
  int32_t start = Position(a, 1, 1);
  int32_t length = Arg(a, 2) ? NonNegative(a, 2, 0) : -1;
  if (IsNullArg(a, 0)) return Variant::Null();
  std::string bytes = TextBytes(StringArg(a, 0));
  // substr throws when its offset is past the end, so the start is clamped; the length needs no
  // clamp because substr shortens it itself.
  size_t from = std::min(bytes.size(), static_cast<size_t>(start - 1));
  size_t n = length < 0 ? std::string::npos : static_cast<size_t>(length);
  // MidB("AB", 3, 2) takes bytes 42 00 and gives "B". Units are paired afresh from the cut, so an
  // even start joins halves of neighbouring characters.
  return Variant(BytesText(std::string_view(bytes).substr(from, n)));
}

// An odd length leaves half a unit at the end: LeftB("AB", 3) keeps 41 00 42, and the last byte
// alone still reads as "B".
Variant LeftB(Args a, LibraryContext&) {
  int32_t n = NonNegative(a, 1, 0);
  if (IsNullArg(a, 0)) return Variant::Null();
  std::string bytes = TextBytes(StringArg(a, 0));
  return Variant(BytesText(std::string_view(bytes).substr(0, static_cast<size_t>(n))));
}

Variant RightB(Args a, LibraryContext&) {
  int32_t n = NonNegative(a, 1, 0);
  if (IsNullArg(a, 0)) return Variant::Null();
  std::string bytes = TextBytes(StringArg(a, 0));
  // The clamp keeps `bytes.size() - keep` from wrapping when more bytes are asked for than exist.
  size_t keep = std::min(bytes.size(), static_cast<size_t>(n));
  return Variant(BytesText(std::string_view(bytes).substr(bytes.size() - keep)));
}

// InStrB([start, ]string1, string2[, compare]): a byte position.
Variant InStrB(Args a, LibraryContext&) {
  auto [first, start, compare, null] = ReadFindArgs(a);
  if (null) return Variant::Null();
  std::string text = StringArg(a, first), find = StringArg(a, first + 1);
  // Case is folded while the data is still text, since single bytes of a 16-bit unit cannot be
  // lowered on their own.
  if (compare == 1) {
    text = LowerText(text);
    find = LowerText(find);
  }
  std::string hay = TextBytes(text), needle = TextBytes(find);
  if (static_cast<size_t>(start) > hay.size()) return Variant(int32_t{0});
  if (needle.empty()) return Variant(start);
  // The search goes byte by byte and may match at either half of a unit. InStrB("AB", "B") finds
  // 42 00 at index 2 and returns 3.
  size_t at = hay.find(needle, static_cast<size_t>(start - 1));
  return Variant(at == std::string::npos ? int32_t{0} : static_cast<int32_t>(at + 1));
}

// The two numbers agree with the fewest and most arguments a function reads: Replace needs three
// and takes up to six. A function that gains an optional argument needs its second number raised.
const Builtin kStringBuiltins[] = {
    {"LenB", 1, 1, LenB},         {"AscB", 1, 1, AscB},         {"ChrB", 1, 1, ChrB},
    {"MidB", 2, 3, MidB},         {"LeftB", 2, 2, LeftB},       {"RightB", 2, 2, RightB},
    {"InStrB", 2, 4, InStrB},
    {"Len", 1, 1, Len},           {"Left", 2, 2, Left},         {"Right", 2, 2, Right},
    {"Mid", 2, 3, Mid},           {"LCase", 1, 1, LCase},       {"UCase", 1, 1, UCase},
    {"Trim", 1, 1, Trim},         {"LTrim", 1, 1, LTrim},       {"RTrim", 1, 1, RTrim},
    {"InStr", 2, 4, InStr},       {"InStrRev", 2, 4, InStrRev}, {"Replace", 3, 6, Replace},
    {"Split", 1, 4, Split},       {"Join", 1, 2, Join},         {"StrComp", 2, 3, StrComp},
    {"String", 2, 2, String},     {"Space", 1, 1, Space},       {"StrReverse", 1, 1, StrReverse},
    {"Asc", 1, 1, Asc},           {"AscW", 1, 1, AscW},
    {"Chr", 1, 1, Chr},           {"ChrW", 1, 1, ChrW},
    {"Escape", 1, 1, Escape},     {"Unescape", 1, 1, Unescape},
};

}  // namespace

// The span refers to an array with static storage, so it stays valid for the whole run.
std::span<const Builtin> StringBuiltins() { return kStringBuiltins; }

}  // namespace corvane::script::lib
