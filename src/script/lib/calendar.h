// Calendar arithmetic on the platform's date serials (days since 30 December
// 1899; a negative serial counts days backwards with the time of day still
// added as a positive fraction), and the US English date text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant.h"

namespace corvane::script::lib {

using automation::CivilDate;
struct CivilTime {
  int32_t hour, minute, second;
};

// Dates run from 1 January 100 to 31 December 9999.
inline constexpr double kMinSerial = -657434;
inline constexpr double kMaxSerial = 2958465.99999999;

// Day number (the serial of midnight) of a proleptic Gregorian date; the
// month and day may be out of their ranges and carry over.
int64_t DayNumber(int64_t year, int64_t month, int64_t day);
CivilDate DateOf(int64_t day_number);
// The whole day and the time of day (in whole seconds) of a serial.
int64_t DayPart(double serial);
int64_t SecondsPart(double serial);
// The serial of a day and a time of day in seconds (0 to 86399).
double Serial(int64_t day_number, double seconds);
// 1 (Sunday) to 7.
int32_t WeekdayOf(int64_t day_number);
// Error 5 unless the serial is a valid date.
double CheckedSerial(double serial);

// Years below 100 written with two digits: 0-29 are 2000-2029, 30-99 1930-1999.
int32_t FullYear(int32_t year);

// Date text as CDate and DateValue read it in US English: 1/31/2024, 1-31-24,
// 2024-01-31, January 31, 2024, 31 Jan 2024, with or without a time such as
// 13:45, 1:45:10 PM, 1 PM. Nothing when the text is no date.
std::optional<double> ParseDateText(std::string_view text, int32_t current_year);

std::string_view MonthNameOf(int32_t month, bool abbreviate);  // 1-12
std::string_view WeekdayNameOf(int32_t weekday, bool abbreviate);  // 1 = Sunday

}  // namespace corvane::script::lib
