// Date built-ins. The clock is the platform's local wall clock.
#include <cmath>

#include "platform/platform.h"
#include "script/lib/calendar.h"
#include "script/lib/support.h"

namespace corvane::script::lib {

// Implements the date and time functions on serials, where the whole part counts days and the
// fraction is the time of day. Arguments become serials through DateArg and ToSerial, are split
// into whole days and whole seconds for integer arithmetic, and are joined again by Serial.
// Results that arithmetic may push out of the calendar go through AsDate. Functions that describe
// a date answer Null for a Null date, while those that build or shift one raise an error. The
// table at the end ties script names and argument counts to the functions.
double NowSerial() {
  // One reading supplies both date and time, so the two cannot fall on different sides of
  // midnight. Milliseconds are dropped.
  auto t = platform::Current().Now();
  return Serial(DayNumber(t.year, t.month, t.day), t.hour * 3600.0 + t.minute * 60.0 + t.second);
}

// CDate also calls this and catches the error raised for unreadable text, to try that text as a
// number, so text that is no date must keep raising.
double ToSerial(const Variant& in) {
  Variant v = in.IsObject() ? automation::DefaultValue(in) : in;
  switch (v.type()) {
    case VarType::Date: return v.ToDouble();
    case VarType::Null: Raise(err::kInvalidUseOfNull);
    case VarType::String: {
      auto serial = ParseDateText(v.AsString(), platform::Current().Now().year);
      if (!serial) Raise(err::kTypeMismatch);
      return *serial;
    }
    case VarType::Array:
    case VarType::Error:
      Raise(err::kTypeMismatch);
    default: {
      double d = v.ToDouble();
      // Written as a negated range so that NaN, which fails both comparisons, raises too. 2958465
      // is 31 December 9999, so any time on that day still passes.
      if (!(d >= kMinSerial && d < 2958466.0)) Raise(err::kOverflow);
      return d;
    }
  }
}

// A missing argument gives serial 0, which is midnight on day zero. Null raises inside ToSerial,
// so functions that answer Null must test for it before calling this.
double DateArg(Args args, size_t i) {
  const Variant* v = Arg(args, i);
  return v ? ToSerial(*v) : 0;
}

namespace {

Variant AsDate(double serial) { return Variant(Date{CheckedSerial(serial)}); }

// Whole-number argument (rounded half to even); Null raises 94.
int64_t Whole(Args a, size_t i, int64_t fallback) {
  const Variant* v = Arg(a, i);
  if (!v) return fallback;
  if (IsNullArg(a, i)) Raise(err::kInvalidUseOfNull);
  double d = ValueOf(a, i).ToDouble();
  // The check comes before the cast because converting a NaN or an out-of-range double to an
  // integer is undefined.
  if (!std::isfinite(d) || std::fabs(d) > 1e15) Raise(err::kOverflow);
  return static_cast<int64_t>(std::nearbyint(d));
}

// First day of the week: 0 (the system's, Sunday here) or 1 (Sunday) to 7.
int32_t FirstDayArg(Args a, size_t i) {
  // A missing argument means Sunday. The result is 1 to 7, which DayInWeek needs for its remainder
  // to come out as 0 to 6.
  int64_t d = Whole(a, i, 1);
  if (d < 0 || d > 7) Raise(err::kInvalidProcedureCall);
  return d == 0 ? 1 : static_cast<int32_t>(d);
}

// First week of the year: 0 (the system's, the week of 1 January here),
// 1 the week of 1 January, 2 the first week with four days, 3 the first full week.
int32_t FirstWeekArg(Args a, size_t i) {
  int64_t w = Whole(a, i, 1);
  if (w < 0 || w > 3) Raise(err::kInvalidProcedureCall);
  return w == 0 ? 1 : static_cast<int32_t>(w);
}

// Days since the start of the week (0 to 6).
int32_t DayInWeek(int64_t day, int32_t first_day) { return (WeekdayOf(day) - first_day + 7) % 7; }

// Finds the day number on which week 1 of the year begins, starting from the week that holds 1
// January. In 2021 that day is a Friday: with weeks from Monday the offset is 4, so rule 1 gives
// 28 December 2020 and rules 2 and 3 give 4 January.
int64_t FirstWeekStart(int32_t year, int32_t first_day, int32_t first_week) {
  int64_t jan1 = DayNumber(year, 1, 1);
  int32_t offset = DayInWeek(jan1, first_day);
  int64_t start = jan1 - offset;
  // The week has 7 - offset days in the new year, so an offset above 3 leaves fewer than four.
  if (first_week == 2 && offset > 3) start += 7;
  if (first_week == 3 && offset != 0) start += 7;
  return start;
}

// Numbers the week a day falls in, which may belong to a neighbouring year. With Monday weeks and
// rule 2, 1 January 2021 lies before that year's start of 4 January, so it is counted from 30
// December 2019: 368 days / 7 + 1 is week 53.
int32_t WeekOfYear(int64_t day, int32_t first_day, int32_t first_week) {
  int32_t year = DateOf(day).year;
  int64_t start = FirstWeekStart(year, first_day, first_week);
  // Counting weeks of four days, the last days of December can be in the
  // next year's first week.
  if (first_week == 2 && day >= FirstWeekStart(year + 1, first_day, first_week)) return 1;
  // Under rules 2 and 3 the first days of January can come before week 1 and then continue the
  // previous year's count.
  if (day < start) start = FirstWeekStart(year - 1, first_day, first_week);
  return static_cast<int32_t>((day - start) / 7 + 1);
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// Codes match whole and in either case. "m" is the month and "n" the minute; "y" is the day of the
// year, not the year.
Interval IntervalArg(Args a) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  std::string s = automation::Lower(StringArg(a, 0));
  if (s == "yyyy") return Interval::Year;
  if (s == "q") return Interval::Quarter;
  if (s == "m") return Interval::Month;
  if (s == "y") return Interval::DayOfYear;
  if (s == "d") return Interval::Day;
  if (s == "w") return Interval::Weekday;
  if (s == "ww") return Interval::Week;
  if (s == "h") return Interval::Hour;
  if (s == "n") return Interval::Minute;
  if (s == "s") return Interval::Second;
  Raise(err::kInvalidProcedureCall);
}

Variant NowFn(Args, LibraryContext&) { return Variant(Date{NowSerial()}); }
Variant DateFn(Args, LibraryContext&) { return Variant(Date{static_cast<double>(DayPart(NowSerial()))}); }
Variant TimeFn(Args, LibraryContext&) { return Variant(Date{static_cast<double>(SecondsPart(NowSerial())) / 86400.0}); }

// Seconds since midnight as a Single. Past 65536 seconds (about 18:12) a Single steps by 1/128
// second, so milliseconds are no longer exact.
Variant Timer(Args, LibraryContext&) {
  auto t = platform::Current().Now();
  return Variant(static_cast<float>(t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0));
}

// DateAdd(interval, number, date): months and years keep the day where the
// month has it, else take the month's last day.
Variant DateAdd(Args a, LibraryContext&) {
  Interval iv = IntervalArg(a);
  if (IsNullArg(a, 1) || IsNullArg(a, 2)) Raise(err::kInvalidUseOfNull);
  int64_t n = Whole(a, 1, 0);
  double serial = DateArg(a, 2);
  int64_t day = DayPart(serial), secs = SecondsPart(serial);
  auto add_months = [&](int64_t months) {
    CivilDate c = DateOf(day);
    // Months are counted from year 0 with January as 0. 31 January 2024 plus one month gives
    // 24289, which is year 2024, month 2; the day is then cut to 29.
    int64_t total = c.year * 12LL + (c.month - 1) + months;
    // Rounds down for negative totals too, so the month stays 1 to 12: -1 gives year -1, month 12.
    int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    int64_t m = total - y * 12 + 1;
    if (y < 100 || y > 9999) Raise(err::kInvalidProcedureCall);
    // For December this asks for month 13, relying on DayNumber to carry into the next January.
    int64_t last = DayNumber(y, m + 1, 1) - DayNumber(y, m, 1);
    return Serial(DayNumber(y, m, std::min<int64_t>(c.day, last)), static_cast<double>(secs));
  };
  auto add_seconds = [&](int64_t s) {
    // On the timeline a negative day's time of day still counts forwards.
    int64_t abs = day * 86400 + secs + s;
    // Rounds down so the seconds left are 0 to 86399: -3600 becomes day -1 at 82800 seconds,
    // 23:00.
    int64_t d = abs >= 0 ? abs / 86400 : -((-abs + 86399) / 86400);
    return Serial(d, static_cast<double>(abs - d * 86400));
  };
  switch (iv) {
    // Going through months turns 29 February plus one year into 28 February.
    case Interval::Year: return AsDate(add_months(n * 12));
    case Interval::Quarter: return AsDate(add_months(n * 3));
    case Interval::Month: return AsDate(add_months(n));
    // All three codes add calendar days; "w" does not skip weekends.
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday: return AsDate(add_seconds(n * 86400));
    case Interval::Week: return AsDate(add_seconds(n * 7 * 86400));
    case Interval::Hour: return AsDate(add_seconds(n * 3600));
    case Interval::Minute: return AsDate(add_seconds(n * 60));
    case Interval::Second: return AsDate(add_seconds(n));
  }
  return {};
}

// C++ division cuts toward zero, so one is taken off when there is a remainder and the signs
// differ: -1 / 3600 gives -1, not 0. Times before day zero need this.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// DateDiff(interval, date1, date2[, firstdayofweek[, firstweekofyear]]):
// the number of interval boundaries between the two dates.
Variant DateDiff(Args a, LibraryContext&) {
  Interval iv = IntervalArg(a);
  int32_t first_day = FirstDayArg(a, 3);
  // Called only for its range check; the count of weeks does not depend on the rule for week 1.
  FirstWeekArg(a, 4);
  if (IsNullArg(a, 1) || IsNullArg(a, 2)) return Variant::Null();
  double s1 = DateArg(a, 1), s2 = DateArg(a, 2);
  int64_t d1 = DayPart(s1), d2 = DayPart(s2);
  // Seconds on one continuous line. Raw serials cannot be subtracted for this, as the fraction of
  // a negative serial still counts forwards.
  int64_t t1 = d1 * 86400 + SecondsPart(s1), t2 = d2 * 86400 + SecondsPart(s2);
  CivilDate c1 = DateOf(d1), c2 = DateOf(d2);
  int64_t r = 0;
  switch (iv) {
    // Only the year numbers count: 31 December to 1 January is one year.
    case Interval::Year: r = c2.year - c1.year; break;
    case Interval::Quarter: r = (c2.year * 4LL + (c2.month - 1) / 3) - (c1.year * 4LL + (c1.month - 1) / 3); break;
    case Interval::Month: r = (c2.year * 12LL + c2.month) - (c1.year * 12LL + c1.month); break;
    case Interval::DayOfYear:
    case Interval::Day: r = d2 - d1; break;
    // Whole spans of seven days, whereas "ww" counts week starts crossed. Saturday to the next
    // Sunday is 0 here and 1 there.
    case Interval::Weekday: r = (d2 - d1) / 7; break;
    // Both days move back to the start of their week, so the difference divides evenly by 7.
    case Interval::Week: r = ((d2 - DayInWeek(d2, first_day)) - (d1 - DayInWeek(d1, first_day))) / 7; break;
    case Interval::Hour: r = FloorDiv(t2, 3600) - FloorDiv(t1, 3600); break;
    case Interval::Minute: r = FloorDiv(t2, 60) - FloorDiv(t1, 60); break;
    case Interval::Second: r = t2 - t1; break;
  }
  // Seconds reach this limit after about 68 years.
  if (r > 2147483647 || r < -2147483647 - 1) Raise(err::kOverflow);
  return Variant(static_cast<int32_t>(r));
}

// DatePart(interval, date[, firstdayofweek[, firstweekofyear]])
Variant DatePart(Args a, LibraryContext&) {
  Interval iv = IntervalArg(a);
  int32_t first_day = FirstDayArg(a, 2);
  int32_t first_week = FirstWeekArg(a, 3);
  // Tested after the options, so a bad first day or week raises even when the date is Null.
  if (IsNullArg(a, 1)) return Variant::Null();
  double serial = DateArg(a, 1);
  int64_t day = DayPart(serial), secs = SecondsPart(serial);
  CivilDate c = DateOf(day);
  int32_t r = 0;
  switch (iv) {
    case Interval::Year: r = c.year; break;
    case Interval::Quarter: r = (c.month - 1) / 3 + 1; break;
    case Interval::Month: r = c.month; break;
    case Interval::DayOfYear: r = static_cast<int32_t>(day - DayNumber(c.year, 1, 1) + 1); break;
    case Interval::Day: r = c.day; break;
    case Interval::Weekday: r = DayInWeek(day, first_day) + 1; break;
    case Interval::Week: r = WeekOfYear(day, first_day, first_week); break;
    case Interval::Hour: r = static_cast<int32_t>(secs / 3600); break;
    case Interval::Minute: r = static_cast<int32_t>(secs / 60 % 60); break;
    case Interval::Second: r = static_cast<int32_t>(secs % 60); break;
  }
  return Variant(static_cast<int16_t>(r));
}

// DateSerial(year, month, day): months and days out of range carry over;
// years 0 to 29 are 2000 to 2029 and 30 to 99 are 1930 to 1999 (the
// platform's two-digit-year window, as the language behaves; its
// documentation says 1900 to 1999 for all of them).
Variant DateSerial(Args a, LibraryContext&) {
  for (size_t i = 0; i < 3; ++i)
    if (IsNullArg(a, i)) Raise(err::kInvalidUseOfNull);
  int64_t y = Whole(a, 0, 0), m = Whole(a, 1, 0), d = Whole(a, 2, 0);
  if (y >= 0 && y < 30) y += 2000;
  else if (y >= 30 && y < 100) y += 1900;
  // Bounds the parts before DayNumber computes with them; AsDate then checks the resulting date.
  // Month 13 of 2024 becomes January 2025.
  if (std::llabs(y) > 100000 || std::llabs(m) > 1200000 || std::llabs(d) > 50000000) Raise(err::kInvalidProcedureCall);
  return AsDate(static_cast<double>(DayNumber(y, m, d)));
}

// TimeSerial(hour, minute, second): parts out of range carry over.
Variant TimeSerial(Args a, LibraryContext&) {
  for (size_t i = 0; i < 3; ++i)
    if (IsNullArg(a, i)) Raise(err::kInvalidUseOfNull);
  int64_t h = Whole(a, 0, 0), m = Whole(a, 1, 0), s = Whole(a, 2, 0);
  if (std::llabs(h) > 100000000 || std::llabs(m) > 100000000 || std::llabs(s) > 100000000)
    Raise(err::kInvalidProcedureCall);
  int64_t total = h * 3600 + m * 60 + s;
  // Rounding down keeps the time part positive: TimeSerial(0, 0, -1) is day -1 at 86399 seconds,
  // and 25 hours is day 1 at 01:00.
  int64_t day = FloorDiv(total, 86400);
  return AsDate(Serial(day, static_cast<double>(total - day * 86400)));
}

// DateValue, TimeValue and DateAdd take no Null date (94).
Variant DateValue(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  return Variant(Date{static_cast<double>(DayPart(DateArg(a, 0)))});
}

Variant TimeValue(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  // Dividing the seconds by 86400 leaves the date on day zero, so only the time remains.
  return Variant(Date{static_cast<double>(SecondsPart(DateArg(a, 0))) / 86400.0});
}

// Makes one built-in per extractor below, each with the same Null answer and Integer result.
template <int32_t (*Part)(double)>
Variant DatePiece(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(static_cast<int16_t>(Part(DateArg(a, 0))));
}
int32_t YearOf(double s) { return DateOf(DayPart(s)).year; }
int32_t MonthOf(double s) { return DateOf(DayPart(s)).month; }
int32_t DayOf(double s) { return DateOf(DayPart(s)).day; }
int32_t HourOf(double s) { return static_cast<int32_t>(SecondsPart(s) / 3600); }
// 13:05:09 is 47109 seconds: / 60 is 785, and % 60 leaves 5.
int32_t MinuteOf(double s) { return static_cast<int32_t>(SecondsPart(s) / 60 % 60); }
int32_t SecondOf(double s) { return static_cast<int32_t>(SecondsPart(s) % 60); }

Variant Weekday(Args a, LibraryContext&) {
  int32_t first_day = FirstDayArg(a, 1);
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(static_cast<int16_t>(DayInWeek(DayPart(DateArg(a, 0)), first_day) + 1));
}

// WeekdayName(weekday[, abbreviate[, firstdayofweek]])
Variant WeekdayName(Args a, LibraryContext&) {
  int64_t w = Whole(a, 0, 0);
  bool abbreviate = Arg(a, 1) ? ValueOf(a, 1).ToBool() : false;
  int32_t first_day = FirstDayArg(a, 2);
  if (w < 1 || w > 7) Raise(err::kInvalidProcedureCall);
  // Turns a position in the caller's week into one counted from Sunday. With Monday first (2), 1
  // gives 2 (Monday) and 7 wraps to 1 (Sunday).
  int32_t sunday_based = static_cast<int32_t>((w - 1 + first_day - 1) % 7) + 1;
  return Variant(WeekdayNameOf(sunday_based, abbreviate));
}

Variant MonthName(Args a, LibraryContext&) {
  int64_t m = Whole(a, 0, 0);
  bool abbreviate = Arg(a, 1) ? ValueOf(a, 1).ToBool() : false;
  // Checked before the value is narrowed to 32 bits and used to look up the name.
  if (m < 1 || m > 12) Raise(err::kInvalidProcedureCall);
  return Variant(MonthNameOf(static_cast<int32_t>(m), abbreviate));
}

// The two numbers are the fewest and most arguments; they must agree with the optional arguments
// each function reads.
const Builtin kDateBuiltins[] = {
    {"Now", 0, 0, NowFn},
    {"Date", 0, 0, DateFn},
    {"Time", 0, 0, TimeFn},
    {"Timer", 0, 0, Timer},
    {"DateAdd", 3, 3, DateAdd},
    {"DateDiff", 3, 5, DateDiff},
    {"DatePart", 2, 4, DatePart},
    {"DateSerial", 3, 3, DateSerial},
    {"TimeSerial", 3, 3, TimeSerial},
    {"DateValue", 1, 1, DateValue},
    {"TimeValue", 1, 1, TimeValue},
    {"Year", 1, 1, DatePiece<YearOf>},
    {"Month", 1, 1, DatePiece<MonthOf>},
    {"Day", 1, 1, DatePiece<DayOf>},
    {"Hour", 1, 1, DatePiece<HourOf>},
    {"Minute", 1, 1, DatePiece<MinuteOf>},
    {"Second", 1, 1, DatePiece<SecondOf>},
    {"Weekday", 1, 2, Weekday},
    {"WeekdayName", 1, 3, WeekdayName},
    {"MonthName", 1, 2, MonthName},
};

}  // namespace

std::span<const Builtin> DateBuiltins() { return kDateBuiltins; }

}  // namespace corvane::script::lib
