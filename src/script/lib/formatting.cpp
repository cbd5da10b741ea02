// FormatNumber, FormatCurrency, FormatPercent and FormatDateTime in the
// locale SetLocale chose. US English (1033, the default): "." for decimals,
// "," between groups of three digits, "$" before amounts, negative amounts of
// money in parentheses, dates m/d/yyyy and times h:mm:ss AM/PM. German (1031):
// "," for decimals, "." between groups, " €" after amounts with a minus sign,
// dates dd.mm.yyyy and times hh:mm:ss. Two decimals when the script asks for
// the default. Halves round away from zero on the value's 15-digit decimal
// form.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/lib/calendar.h"
#include "script/lib/support.h"

namespace corvane::script::lib {

namespace {

constexpr int kUseDefault = -2;

struct NumberStyle {
  int decimals = 2;
  bool leading_digit = true;
  bool parens = false;
  bool group = true;
};

// Tristate argument: -1 (vbTrue) true, 0 false, -2 (vbUseDefault) the default.
bool Tristate(Args a, size_t i, bool fallback) {
  if (!Arg(a, i)) return fallback;
  if (IsNullArg(a, i)) Raise(err::kInvalidUseOfNull);
  int32_t t = LongArg(a, i, kUseDefault);
  if (t == kUseDefault) return fallback;
  return t != 0;
}

NumberStyle StyleArgs(Args a, bool parens_by_default) {
  NumberStyle s;
  if (Arg(a, 1)) {
    if (IsNullArg(a, 1)) Raise(err::kInvalidUseOfNull);
    int32_t d = LongArg(a, 1, -1);
    if (d < -1 || d > 255) Raise(err::kInvalidProcedureCall);
    if (d >= 0) s.decimals = d;
  }
  s.leading_digit = Tristate(a, 2, true);
  s.parens = Tristate(a, 3, parens_by_default);
  s.group = Tristate(a, 4, true);
  return s;
}

// |value| rounded to `decimals` places, as integer digits and fraction digits.
void DecimalDigits(double value, int decimals, std::string* whole, std::string* fraction) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  // buf: d.dddddddddddddde±XX
  std::string mantissa;
  mantissa += buf[0];
  mantissa.append(buf + 2, 14);
  int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // The digits with the decimal point after position `point`.
  int point = exponent + 1;
  std::string digits = mantissa;
  if (point <= 0) {
    digits.insert(0, static_cast<size_t>(-point) + 1, '0');
    point = 1;
  }
  while (static_cast<int>(digits.size()) < point + decimals + 1) digits += '0';
  // Round away from zero at the first dropped digit.
  size_t keep = static_cast<size_t>(point + decimals);
  bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (up) {
    int i = static_cast<int>(keep) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<size_t>(i)] == '9') {
        digits[static_cast<size_t>(i)] = '0';
      } else {
        ++digits[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      ++point;
    }
  }
  *whole = digits.substr(0, static_cast<size_t>(point));
  *fraction = digits.substr(static_cast<size_t>(point));
  size_t nz = whole->find_first_not_of('0');
  *whole = nz == std::string::npos ? "" : whole->substr(nz);
}

bool German(const LibraryContext& ctx) { return ctx.locale == kLocaleGerman; }

std::string FormatWith(double value, const NumberStyle& s, std::string_view prefix, std::string_view suffix,
                       bool german = false) {
  if (!std::isfinite(value)) Raise(err::kOverflow);
  std::string whole, fraction;
  DecimalDigits(value, s.decimals, &whole, &fraction);
  bool zero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
  if (whole.empty() && (s.leading_digit || fraction.empty())) whole = "0";
  if (s.group && whole.size() > 3) {
    std::string grouped;
    size_t first = whole.size() % 3;
    if (first == 0) first = 3;
    grouped = whole.substr(0, first);
    for (size_t i = first; i < whole.size(); i += 3) grouped += (german ? "." : ",") + whole.substr(i, 3);
    whole = grouped;
  }
  std::string body = std::string(prefix) + whole + (fraction.empty() ? "" : (german ? "," : ".") + fraction) +
                     std::string(suffix);
  if (value < 0 && !zero) return s.parens ? "(" + body + ")" : "-" + body;
  return body;
}

// A Null value to format is a type mismatch (13), not 94.
double NumberArg(Args a) {
  if (IsNullArg(a, 0)) Raise(err::kTypeMismatch);
  return ValueOf(a, 0).ToDouble();
}

Variant FormatNumber(Args a, LibraryContext& ctx) {
  double v = NumberArg(a);
  return Variant(FormatWith(v, StyleArgs(a, false), "", "", German(ctx)));
}

Variant FormatCurrency(Args a, LibraryContext& ctx) {
  double v = NumberArg(a);
  if (German(ctx)) return Variant(FormatWith(v, StyleArgs(a, false), "", " \u20AC", true));
  return Variant(FormatWith(v, StyleArgs(a, true), "$", ""));
}

Variant FormatPercent(Args a, LibraryContext& ctx) {
  double v = NumberArg(a);
  return Variant(FormatWith(v * 100, StyleArgs(a, false), "", German(ctx) ? " %" : "%", German(ctx)));
}

constexpr const char* kGermanMonths[12] = {"Januar", "Februar", "M\u00E4rz",  "April",   "Mai",      "Juni",
                                           "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
constexpr const char* kGermanDays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                        "Donnerstag", "Freitag", "Samstag"};

// FormatDateTime in German: 0 general ("18.12.2026 13:05:09", the date or the
// time alone when the other part is zero), 1 long date ("Freitag, 18.
// Dezember 2026"), 2 short date, 3 long time, 4 short time.
Variant GermanDateTime(double serial, int32_t format) {
  int64_t day = DayPart(serial), secs = SecondsPart(serial);
  CivilDate c = DateOf(day);
  int h = static_cast<int>(secs / 3600), m = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
  char date[64], time[32], buf[128];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", c.day, c.month, c.year);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", h, m, s);
  switch (format) {
    case 1:
      std::snprintf(buf, sizeof buf, "%s, %d. %s %d", kGermanDays[WeekdayOf(day) - 1], c.day, kGermanMonths[c.month - 1],
                    c.year);
      return Variant(std::string(buf));
    case 2: return Variant(std::string(date));
    case 3: return Variant(std::string(time));
    case 4:
      std::snprintf(buf, sizeof buf, "%02d:%02d", h, m);
      return Variant(std::string(buf));
    default:
      if (secs == 0) return Variant(std::string(date));
      if (day == 0) return Variant(std::string(time));
      return Variant(std::string(date) + " " + time);
  }
}

// FormatDateTime(date[, format]): 0 general (as CStr), 1 long date
// ("Saturday, January 1, 2000"), 2 short date (1/1/2000), 3 long time
// (1:05:09 PM), 4 short time on the 24-hour clock (13:05).
Variant FormatDateTime(Args a, LibraryContext& ctx) {
  if (IsNullArg(a, 0)) Raise(err::kTypeMismatch);
  if (Arg(a, 1) && IsNullArg(a, 1)) Raise(err::kInvalidUseOfNull);
  int32_t format = LongArg(a, 1, 0);
  if (format < 0 || format > 4) Raise(err::kInvalidProcedureCall);
  double serial = DateArg(a, 0);
  if (German(ctx)) return GermanDateTime(serial, format);
  int64_t day = DayPart(serial), secs = SecondsPart(serial);
  CivilDate c = DateOf(day);
  int64_t h = secs / 3600, m = secs / 60 % 60, s = secs % 60;
  char buf[96];
  switch (format) {
    case 1:
      std::snprintf(buf, sizeof buf, "%s, %s %d, %d", std::string(WeekdayNameOf(WeekdayOf(day), false)).c_str(),
                    std::string(MonthNameOf(c.month, false)).c_str(), c.day, c.year);
      return Variant(std::string(buf));
    case 2:
      std::snprintf(buf, sizeof buf, "%d/%d/%d", c.month, c.day, c.year);
      return Variant(std::string(buf));
    case 3:
      std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", static_cast<int>(h % 12 == 0 ? 12 : h % 12),
                    static_cast<int>(m), static_cast<int>(s), h < 12 ? "AM" : "PM");
      return Variant(std::string(buf));
    case 4:
      std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(h), static_cast<int>(m));
      return Variant(std::string(buf));
    default:
      return Variant(automation::FormatDate(Date{serial}));
  }
}

const Builtin kFormatBuiltins[] = {
    {"FormatNumber", 1, 5, FormatNumber},
    {"FormatCurrency", 1, 5, FormatCurrency},
    {"FormatPercent", 1, 5, FormatPercent},
    {"FormatDateTime", 1, 2, FormatDateTime},
};

}  // namespace

std::span<const Builtin> FormatBuiltins() { return kFormatBuiltins; }

}  // namespace corvane::script::lib
