// Sunrise and sunset for a place, by NOAA's solar position equations
// (apparent sunrise: the sun's upper edge on the horizon, with the usual
// 0.833 degrees for refraction and the sun's radius).
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace corvane::host {

struct CivilDate {
  int year = 2000;
  int month = 1;  // 1 to 12
  int day = 1;
};

// Minutes after 00:00 UTC of `date` at which the sun rises (rise true) or sets
// at the place; may lie outside 0 to 1440 for places far from Greenwich.
// Nothing when the sun stays above or below the horizon all day (polar day
// or night). Latitude north positive, longitude east positive, in degrees.
std::optional<double> SunEventUtcMinutes(CivilDate date, double latitude, double longitude, bool rise);

// "6:42 AM" style text of a clock time given in minutes after midnight
// (rounded to the nearest minute, wrapped into one day).
std::string FormatClockTime(double minutes_of_day);

// The display text of today's sunrise or sunset (local date and local time of
// the process's time zone: the site's, see time_zone.h), or "None" when the sun does not rise or set today.
std::string SunEventText(double latitude, double longitude, bool rise, std::time_t now);

}  // namespace corvane::host
