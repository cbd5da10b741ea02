// The site's time zone: which names are zones, and the process's zone after
// the setting is read.
#include "host/time_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "host/host_test_util.h"
#include "platform/database.h"

namespace corvane::host {
namespace {

using testing::TempFolder;
using testing::WriteText;

TEST(TimeZoneTest, KnowsOnlyZonesOfTheSystemsZoneData) {
  struct Case {
    const char* name;
    bool known;
  } cases[] = {
      {"America/New_York", true},
      {"Europe/Berlin", true},
      {"UTC", true},
      {"", false},
      {"Mars/Olympus_Mons", false},
      {"America", false},                   // a folder
      {"/usr/share/zoneinfo/UTC", false},   // a path, not a name
      {"America/../UTC", false},
      {"../zoneinfo/UTC", false},
      {"EST5EDT,M3.2.0,M11.1.0", false},    // a rule, not a name
      {"America/New_York/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKnownTimeZone(c.name), c.known) << c.name;
}

// Keeps the process's TZ and puts it back after each case.
class SiteTimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string Use(const std::string& settings) {
    WriteText(site_.path() / "settings.ini", settings);
    return UseSiteTimeZone(site_.path());
  }
  // The local hour at 2024-01-15 17:00 UTC.
  static int HourAtFivePmUtc() {
    std::time_t t = 1705338000;
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour;
  }

  TempFolder site_;
  std::optional<std::string> saved_;
};

// Hours the database's Now() is behind UTC now (0 to 23).
int DatabaseHoursBehindUtc(const std::string& file) {
  sqlite3* made = nullptr;
  sqlite3_open(file.c_str(), &made);
  sqlite3_close(made);
  sqlite3* db = platform::OpenDatabase("Data Source=" + file);
  // Now() makes its text once a second per thread: start in a new second, so
  // that no text made before the zone changed is used.
  for (const std::time_t start = std::time(nullptr); std::time(nullptr) == start;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (;;) {
    const std::time_t before = std::time(nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT Now()", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const std::string now = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    if (std::time(nullptr) != before) continue;  // the second turned: again
    std::tm utc{};
    gmtime_r(&before, &utc);
    const int hour = std::stoi(now.substr(11, 2));
    return ((utc.tm_hour - hour) % 24 + 24) % 24;
  }
}

TEST_F(SiteTimeZoneTest, AKnownZoneBecomesTheProcesssZone) {
  EXPECT_EQ(Use("[Settings]\ntimezone = America/New_York\n"), "Local times are of the time zone America/New_York");
  EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
  EXPECT_EQ(HourAtFivePmUtc(), 12);  // EST, UTC-5
  const int behind = DatabaseHoursBehindUtc((site_.path() / "clock.db").string());
  EXPECT_TRUE(behind == 5 || behind == 4) << behind;  // EST or EDT
  platform::CloseDatabases();
}

TEST_F(SiteTimeZoneTest, WithoutOrWithAnUnknownZoneTheMachinesStays) {
  EXPECT_EQ(Use("[Settings]\nLatitude=42.36\n"), "");
  EXPECT_EQ(Use("[Settings]\nTimeZone=\n"), "");
  EXPECT_EQ(UseSiteTimeZone(site_.path() / "missing"), "");
  EXPECT_EQ(Use("[Settings]\nTimeZone=Boston\n"),
            "TimeZone=Boston in settings.ini is no time zone of this system; the machine's time zone is used");
  EXPECT_STREQ(std::getenv("TZ"), "UTC");
  EXPECT_EQ(HourAtFivePmUtc(), 17);
}

}  // namespace
}  // namespace corvane::host
