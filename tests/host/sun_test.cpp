#include "host/sun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane::host {
namespace {

// Published sunrise and sunset times (local time converted to UTC minutes);
// the equations must land within two minutes.
TEST(SunTest, MatchesPublishedTimes) {
  struct Case {
    const char* place;
    CivilDate date;
    double latitude;
    double longitude;
    double rise_utc;  // minutes after 00:00 UTC of the date
    double set_utc;
  } cases[] = {
      // London, summer solstice: 04:43 and 21:21 BST.
      {"London", {2024, 6, 20}, 51.5074, -0.1278, 3 * 60 + 43, 20 * 60 + 21},
      // New York, winter solstice: 7:16 AM and 4:32 PM EST.
      {"New York", {2024, 12, 21}, 40.7128, -74.0060, 12 * 60 + 16, 21 * 60 + 32},
      // Sydney, summer: 5:41 AM and 8:05 PM AEDT (UTC+11), so the sunrise
      // falls on the previous UTC day.
      {"Sydney", {2024, 12, 21}, -33.8688, 151.2093, -(5 * 60 + 19), 9 * 60 + 5},
      // The equator at Greenwich on the March equinox: about 06:04 and 18:11.
      {"Gulf of Guinea", {2024, 3, 20}, 0.0, 0.0, 6 * 60 + 4, 18 * 60 + 11},
  };
  for (const auto& c : cases) {
    auto rise = SunEventUtcMinutes(c.date, c.latitude, c.longitude, true);
    auto set = SunEventUtcMinutes(c.date, c.latitude, c.longitude, false);
    ASSERT_TRUE(rise && set) << c.place;
    EXPECT_NEAR(*rise, c.rise_utc, 2.0) << c.place;
    EXPECT_NEAR(*set, c.set_utc, 2.0) << c.place;
  }
}

TEST(SunTest, PolarDayAndNightHaveNoSunriseOrSunset) {
  const double tromso_lat = 69.6492;
  const double tromso_lon = 18.9553;
  EXPECT_FALSE(SunEventUtcMinutes({2024, 6, 21}, tromso_lat, tromso_lon, true));  // midnight sun
  EXPECT_FALSE(SunEventUtcMinutes({2024, 12, 21}, tromso_lat, tromso_lon, false));  // polar night
  EXPECT_TRUE(SunEventUtcMinutes({2024, 3, 20}, tromso_lat, tromso_lon, true));
  EXPECT_FALSE(SunEventUtcMinutes({2024, 6, 21}, -89.0, 0.0, true));
}

TEST(SunTest, ClockTimesAreDisplayTexts) {
  struct Case {
    double minutes;
    const char* text;
  } cases[] = {
      {0, "12:00 AM"},        {6 * 60 + 42, "6:42 AM"}, {12 * 60, "12:00 PM"},     {12 * 60 + 59.4, "12:59 PM"},
      {16 * 60 + 32, "4:32 PM"}, {23 * 60 + 59.6, "12:00 AM"}, {-30, "11:30 PM"}, {1440 + 61, "1:01 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatClockTime(c.minutes), c.text) << c.minutes;
}

TEST(SunTest, TodaysTextIsAClockTimeOrNone) {
  std::string text = SunEventText(42.36, -71.06, true, 1718000000);  // a June day
  EXPECT_TRUE(text.size() >= 7 && (text.ends_with(" AM") || text.ends_with(" PM"))) << text;
  EXPECT_EQ(SunEventText(89.0, 0.0, true, 1718000000), "None");
}

}  // namespace
}  // namespace corvane::host
