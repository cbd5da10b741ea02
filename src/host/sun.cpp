#include "host/sun.h"

#include <cmath>
#include <cstdio>

#include "automation/variant.h"

namespace corvane::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double d) { return d * kPi / 180.0; }
double Deg(double r) { return r * 180.0 / kPi; }

// Days from 30 December 1899 to 1 January 1970.
constexpr int64_t kUnixDayZero = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int y, int m, int d) { return automation::DayNumberOf(y, m, d) - kUnixDayZero; }

struct SolarPosition {
  double declination;      // radians
  double equation_of_time;  // minutes
};

// The sun's position at Julian day `jd` (NOAA's series in Julian centuries).
SolarPosition Position(double jd) {
  const double t = (jd - 2451545.0) / 36525.0;
  const double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
  const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double c = std::sin(Rad(m)) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                   std::sin(Rad(2 * m)) * (0.019993 - 0.000101 * t) + std::sin(Rad(3 * m)) * 0.000289;
  const double true_long = l0 + c;
  const double omega = 125.04 - 1934.136 * t;
  const double lambda = true_long - 0.00569 - 0.00478 * std::sin(Rad(omega));
  const double eps0 = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
  const double eps = eps0 + 0.00256 * std::cos(Rad(omega));
  const double declination = std::asin(std::sin(Rad(eps)) * std::sin(Rad(lambda)));
  const double y = std::pow(std::tan(Rad(eps) / 2), 2);
  const double eq = y * std::sin(2 * Rad(l0)) - 2 * e * std::sin(Rad(m)) +
                    4 * e * y * std::sin(Rad(m)) * std::cos(2 * Rad(l0)) - 0.5 * y * y * std::sin(4 * Rad(l0)) -
                    1.25 * e * e * std::sin(2 * Rad(m));
  return {declination, 4 * Deg(eq)};
}

}  // namespace

std::optional<double> SunEventUtcMinutes(CivilDate date, double latitude, double longitude, bool rise) {
  const double jd_midnight = 2440587.5 + static_cast<double>(DaysFromCivil(date.year, date.month, date.day));
  // First guess at noon, then refine twice at the time found.
  double minutes = 720.0;
  for (int pass = 0; pass < 3; ++pass) {
    SolarPosition p = Position(jd_midnight + minutes / 1440.0);
    const double cos_ha = std::cos(Rad(90.833)) / (std::cos(Rad(latitude)) * std::cos(p.declination)) -
                          std::tan(Rad(latitude)) * std::tan(p.declination);
    if (cos_ha > 1.0 || cos_ha < -1.0 || std::isnan(cos_ha)) return std::nullopt;
    const double ha = Deg(std::acos(cos_ha));
    minutes = 720.0 - 4.0 * (longitude + (rise ? ha : -ha)) - p.equation_of_time;
  }
  return minutes;
}

std::string FormatClockTime(double minutes_of_day) {
  long m = std::lround(minutes_of_day);
  m = ((m % 1440) + 1440) % 1440;
  const long hour = m / 60;
  const long minute = m % 60;
  const long shown = hour % 12 == 0 ? 12 : hour % 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%ld:%02ld %s", shown, minute, hour < 12 ? "AM" : "PM");
  return buf;
}

std::string SunEventText(double latitude, double longitude, bool rise, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  CivilDate today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  auto minutes = SunEventUtcMinutes(today, latitude, longitude, rise);
  if (!minutes) return "None";
  const std::time_t event = static_cast<std::time_t>(DaysFromCivil(today.year, today.month, today.day)) * 86400 +
                            static_cast<std::time_t>(std::lround(*minutes * 60.0));
  std::tm at{};
  localtime_r(&event, &at);
  return FormatClockTime(at.tm_hour * 60 + at.tm_min + at.tm_sec / 60.0);
}

}  // namespace corvane::host
