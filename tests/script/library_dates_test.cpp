// Dates and formatting, with the platform's clock fixed at 15 March 2024,
// 1:45:30.25 PM.
#include "library_test_util.h"

namespace corvane::script::testing {
namespace {

using automation::Date;
namespace err = automation::err;

// A call whose result is compared by its CStr text.
struct TextCase {
  std::string name;
  std::vector<Variant> args;
  std::string text;
  int32_t error = 0;
  friend void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i) *os << (i ? ", " : "") << c.args[i];
    *os << ")";
  }
};
TextCase Writes(std::string name, std::vector<Variant> args, std::string text) {
  return {std::move(name), std::move(args), std::move(text), 0};
}
TextCase Raises(std::string name, std::vector<Variant> args, int32_t error) {
  return {std::move(name), std::move(args), "", error};
}

class DateTest : public ::testing::TestWithParam<TextCase> {
 protected:
  ClockPlatform clock_;
  platform::ScopedPlatform scoped_{clock_};
};

TEST_P(DateTest, WritesTheDocumentedText) {
  const auto& c = GetParam();
  if (c.error != 0) {
    EXPECT_EQ(ErrorNumberOf([&] { (void)Call(c.name, c.args); }), c.error);
    return;
  }
  Variant got;
  ASSERT_EQ(ErrorNumberOf([&] { got = Call(c.name, c.args); }), 0);
  EXPECT_EQ(got.IsNull() ? "Null" : got.ToString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, DateTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        Writes("Now", {}, "3/15/2024 1:45:30 PM"), Writes("Date", {}, "3/15/2024"),
        Writes("Time", {}, "1:45:30 PM"), Writes("Timer", {}, "49530.25"),
        Writes("CDate", {"March 15"}, "3/15/2024"), Writes("CDate", {"3/15"}, "3/15/2024")}));

INSTANTIATE_TEST_SUITE_P(
    Reading, DateTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        Writes("CDate", {"1/31/2024"}, "1/31/2024"), Writes("CDate", {"1-31-24"}, "1/31/2024"),
        Writes("CDate", {"2024-01-31"}, "1/31/2024"), Writes("CDate", {"2024/1/31"}, "1/31/2024"),
        Writes("CDate", {"January 31, 2024"}, "1/31/2024"), Writes("CDate", {"31 Jan 2024"}, "1/31/2024"),
        Writes("CDate", {"Wednesday, January 31, 2024"}, "1/31/2024"), Writes("CDate", {"31/1/2024"}, "1/31/2024"),
        Writes("CDate", {"1/31/45"}, "1/31/1945"), Writes("CDate", {"1/31/29"}, "1/31/2029"),
        Writes("CDate", {"1/31/2024 1:45:10 PM"}, "1/31/2024 1:45:10 PM"),
        Writes("CDate", {"1/31/2024 13:45"}, "1/31/2024 1:45:00 PM"), Writes("CDate", {"12:00 AM"}, "12:00:00 AM"),
        Writes("CDate", {"12:30 PM"}, "12:30:00 PM"), Writes("CDate", {"1 PM"}, "1:00:00 PM"),
        Writes("DateValue", {"September 11, 1963"}, "9/11/1963"), Writes("DateValue", {"1/2/2000 3:00 PM"}, "1/2/2000"),
        Writes("TimeValue", {"4:35:17 PM"}, "4:35:17 PM"), Writes("TimeValue", {"1/2/2000 3:00 PM"}, "3:00:00 PM"),
        Raises("CDate", {"2/30/2024"}, err::kTypeMismatch), Raises("CDate", {"25:00"}, err::kTypeMismatch),
        Raises("CDate", {"13 PM"}, err::kTypeMismatch), Raises("CDate", {"1/2/3/4"}, err::kTypeMismatch),
        Writes("CDate", {"12"}, "1/11/1900"), Raises("CDate", {""}, err::kTypeMismatch),
        Raises("CDate", {"1/1/10000"}, err::kTypeMismatch), Raises("CDate", {1e7}, err::kOverflow)}));

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, DateTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        Writes("DateSerial", {Lng(1990 - 10), Lng(8 - 2), Lng(1 - 1)}, "5/31/1980"),
        Writes("DateSerial", {Lng(2024), Lng(13), Lng(1)}, "1/1/2025"), Writes("DateSerial", {Lng(2024), Lng(0), Lng(1)}, "12/1/2023"),
        Writes("DateSerial", {Lng(2024), Lng(3), Lng(-1)}, "2/28/2024"), Writes("DateSerial", {Lng(99), Lng(1), Lng(1)}, "1/1/1999"),
        Writes("DateSerial", {Lng(5), Lng(1), Lng(1)}, "1/1/2005"), Writes("DateSerial", {Lng(30), Lng(1), Lng(1)}, "1/1/1930"),
        Raises("DateSerial", {Lng(10000), Lng(1), Lng(1)}, err::kInvalidProcedureCall),
        Raises("DateSerial", {Null(), Lng(1), Lng(1)}, err::kInvalidUseOfNull),
        Writes("TimeSerial", {Lng(12 - 6), Lng(-15), Lng(0)}, "5:45:00 AM"),
        Writes("TimeSerial", {Lng(0), Lng(90), Lng(30)}, "1:30:30 AM"),
        Writes("DateAdd", {"m", Lng(1), "1/31/1995"}, "2/28/1995"), Writes("DateAdd", {"m", Lng(1), "1/31/1996"}, "2/29/1996"),
        Writes("DateAdd", {"yyyy", Lng(1), "2/29/2024"}, "2/28/2025"), Writes("DateAdd", {"q", Lng(-1), "5/31/2024"}, "2/29/2024"),
        Writes("DateAdd", {"d", Lng(-1), "1/1/2000"}, "12/31/1999"), Writes("DateAdd", {"ww", Lng(2), "1/1/2000"}, "1/15/2000"),
        Writes("DateAdd", {"h", Lng(25), "1/1/2000"}, "1/2/2000 1:00:00 AM"),
        Writes("DateAdd", {"n", Lng(-1), "1/1/2000"}, "12/31/1999 11:59:00 PM"),
        Writes("DateAdd", {"s", Lng(90), "1/1/2000 11:59 PM"}, "1/2/2000 12:00:30 AM"),
        Writes("DateAdd", {"M", Lng(1), "1/15/2000 6:00 PM"}, "2/15/2000 6:00:00 PM"),
        Raises("DateAdd", {"d", Lng(1), Null()}, err::kInvalidUseOfNull), Raises("DateAdd", {"x", Lng(1), "1/1/2000"}, err::kInvalidProcedureCall),
        Raises("DateAdd", {"yyyy", Lng(9000), "1/1/2000"}, err::kInvalidProcedureCall),
        Writes("DateDiff", {"d", "1/1/2000", "3/1/2000"}, "60"), Writes("DateDiff", {"d", "3/1/2000", "1/1/2000"}, "-60"),
        Writes("DateDiff", {"d", "1/1/2000 11:00 PM", "1/2/2000 1:00 AM"}, "1"),
        Writes("DateDiff", {"m", "1/31/2000", "2/1/2000"}, "1"), Writes("DateDiff", {"yyyy", "12/31/1999", "1/1/2000"}, "1"),
        Writes("DateDiff", {"q", "3/31/2000", "4/1/2000"}, "1"), Writes("DateDiff", {"w", "1/1/2000", "1/14/2000"}, "1"),
        Writes("DateDiff", {"ww", "1/1/2000", "1/2/2000"}, "1"), Writes("DateDiff", {"ww", "1/2/2000", "1/8/2000"}, "0"),
        Writes("DateDiff", {"ww", "1/2/2000", "1/8/2000", Lng(7)}, "1"),
        Writes("DateDiff", {"h", "1/1/2000 11:59 PM", "1/2/2000 12:01 AM"}, "1"),
        Writes("DateDiff", {"n", "1/1/2000 11:59 PM", "1/2/2000 12:01 AM"}, "2"),
        Writes("DateDiff", {"s", "1/1/2000 11:59 PM", "1/2/2000 12:01 AM"}, "120"),
        Writes("DatePart", {"q", "5/15/2024"}, "2"), Writes("DatePart", {"y", "3/1/2024"}, "61"),
        Writes("DatePart", {"w", "1/1/2000"}, "7"), Writes("DatePart", {"w", "1/1/2000", Lng(2)}, "6"),
        Writes("DatePart", {"ww", "1/1/2000"}, "1"), Writes("DatePart", {"ww", "1/2/2000"}, "2"),
        Writes("DatePart", {"ww", "12/31/2024"}, "53"), Writes("DatePart", {"ww", "12/31/2024", Lng(2), Lng(2)}, "1"),
        Writes("DatePart", {"ww", "1/1/2021", Lng(2), Lng(2)}, "53"), Writes("DatePart", {"ww", "1/1/2000", Lng(1), Lng(3)}, "52"),
        Writes("DatePart", {"h", "3/15/2024 1:45:30 PM"}, "13"), Writes("DatePart", {"yyyy", "3/15/2024"}, "2024")}));

INSTANTIATE_TEST_SUITE_P(
    Parts, DateTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        Writes("Year", {"3/15/2024 1:45:30 PM"}, "2024"), Writes("Month", {"3/15/2024 1:45:30 PM"}, "3"),
        Writes("Day", {"3/15/2024 1:45:30 PM"}, "15"), Writes("Hour", {"3/15/2024 1:45:30 PM"}, "13"),
        Writes("Minute", {"3/15/2024 1:45:30 PM"}, "45"), Writes("Second", {"3/15/2024 1:45:30 PM"}, "30"),
        Writes("Year", {Variant(Date{-1.5})}, "1899"), Writes("Hour", {Variant(Date{-1.5})}, "12"),
        Writes("Year", {Lng(36526)}, "2000"), Writes("Year", {Null()}, "Null"), Raises("Year", {"soon"}, err::kTypeMismatch),
        Writes("Weekday", {"October 19, 1962"}, "6"), Writes("Weekday", {"3/15/2024", Lng(2)}, "5"),
        Writes("Weekday", {"3/17/2024"}, "1"), Raises("Weekday", {"3/17/2024", Lng(8)}, err::kInvalidProcedureCall),
        Writes("WeekdayName", {Lng(1)}, "Sunday"), Writes("WeekdayName", {Lng(1), true, Lng(2)}, "Mon"),
        Writes("WeekdayName", {Lng(7), false, Lng(2)}, "Sunday"), Raises("WeekdayName", {Lng(0)}, err::kInvalidProcedureCall),
        Writes("MonthName", {Lng(10)}, "October"), Writes("MonthName", {Lng(10), true}, "Oct"),
        Raises("MonthName", {Lng(13)}, err::kInvalidProcedureCall)}));

INSTANTIATE_TEST_SUITE_P(
    Formatting, DateTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        Writes("FormatDateTime", {"3/5/2024 1:05:09 PM"}, "3/5/2024 1:05:09 PM"),
        Writes("FormatDateTime", {"3/5/2024 1:05:09 PM", Lng(1)}, "Tuesday, March 5, 2024"),
        Writes("FormatDateTime", {"3/5/2024 1:05:09 PM", Lng(2)}, "3/5/2024"),
        Writes("FormatDateTime", {"3/5/2024 1:05:09 PM", Lng(3)}, "1:05:09 PM"),
        Writes("FormatDateTime", {"3/5/2024 1:05:09 PM", Lng(4)}, "13:05"),
        Writes("FormatDateTime", {"3/5/2024", Lng(4)}, "00:00"),
        Raises("FormatDateTime", {"3/5/2024", Lng(5)}, err::kInvalidProcedureCall),
        Raises("FormatDateTime", {Null()}, err::kTypeMismatch),
        Writes("FormatNumber", {1234.5}, "1,234.50"), Writes("FormatNumber", {1234.5, Lng(0)}, "1,235"),
        Writes("FormatNumber", {2.345, Lng(2)}, "2.35"), Writes("FormatNumber", {-2.345, Lng(2)}, "-2.35"),
        Writes("FormatNumber", {0.5, Lng(2), Lng(0)}, ".50"), Writes("FormatNumber", {0.5, Lng(2), Lng(-1)}, "0.50"),
        Writes("FormatNumber", {-1234.5, Lng(2), Lng(-1), Lng(-1)}, "(1,234.50)"),
        Writes("FormatNumber", {1234567.0, Lng(0), Missing(), Missing(), Lng(0)}, "1234567"),
        Writes("FormatNumber", {999.995, Lng(2)}, "1,000.00"), Writes("FormatNumber", {Lng(123), Lng(-1)}, "123.00"),
        Writes("FormatNumber", {1e20, Lng(0)}, "100,000,000,000,000,000,000"),
        Writes("FormatNumber", {0.000123, Lng(5)}, "0.00012"), Writes("FormatNumber", {Variant()}, "0.00"),
        Writes("FormatNumber", {"12.5", Lng(1)}, "12.5"), Raises("FormatNumber", {"abc"}, err::kTypeMismatch),
        Raises("FormatNumber", {Null()}, err::kTypeMismatch),
        Raises("FormatNumber", {1.0, Lng(-3)}, err::kInvalidProcedureCall),
        Writes("FormatCurrency", {1234.5}, "$1,234.50"), Writes("FormatCurrency", {-5.0}, "($5.00)"),
        Writes("FormatCurrency", {-5.0, Missing(), Missing(), Lng(0)}, "-$5.00"),
        Writes("FormatCurrency", {0.25, Lng(1), Lng(0)}, "$.3"),
        Writes("FormatPercent", {2.0 / 32}, "6.25%"), Writes("FormatPercent", {0.5, Lng(0)}, "50%"),
        Writes("FormatPercent", {-0.1234, Lng(1)}, "-12.3%"), Writes("FormatPercent", {12.5, Lng(0)}, "1,250%")}));

}  // namespace
}  // namespace corvane::script::testing
