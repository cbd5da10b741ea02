// The web settings and the request's classification: touch-screen clients by
// address and user agent, and the host version as one number.
#include "chrome/web_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "chrome_fakes.h"
#include "support/case_names.h"

namespace corvane::chrome {
namespace {

using testing::ChromeFixture;

// Each test fills a fake host's ini keys or version string, runs the chrome start-up calls on the
// fixture's state and checks what they leave in its chrome section. XStartMiscFunctionsASP loads
// the settings into memory; xStartHeaderASP then classifies the request, which can replace the
// loaded row style, and stores the host version level. The settings must therefore be loaded
// before the header call in the touch-screen cases.
TEST(WebSettings, ReadsEveryKeyIntoMemory) {
  ChromeFixture f;
  const char* keys[] = {"dbpath", "rowstyle", "usesecurity", "linkfileext", "dbtype", "useslideinmenu", "audreyrowstyle"};
  for (const char* k : keys) f.host.SetIni("web_settings.ini", "Settings", k, std::string("v-") + k);
  f.host.SetIni("web_settings.ini", "Settings", "touchscreenips", "10.0.0.1,,10.0.0.2");
  XStartMiscFunctionsASP(f.st);
  const ChromeSection& c = f.st.chrome;
  EXPECT_EQ(c.DbPath, "v-dbpath");
  EXPECT_EQ(c.RowStyle, "v-rowstyle");
  EXPECT_EQ(c.UseSecurity, "v-usesecurity");
  EXPECT_EQ(c.LinkFileExt, "v-linkfileext");
  EXPECT_EQ(c.DbType, "v-dbtype");
  EXPECT_EQ(c.UseSlideInMenu, "v-useslideinmenu");
  EXPECT_EQ(c.AudreyRowStyle, "v-audreyrowstyle");
  // The list is split at each comma and the blank entry between two commas is kept, so positions
  // match the ini text.
  EXPECT_EQ(c.TouchScreenIps, (std::vector<std::string>{"10.0.0.1", "", "10.0.0.2"}));
  EXPECT_TRUE(f.host.log.empty());

  // The reference c points into f.st, so it shows the second load, which must replace the earlier
  // list rather than add to it.
  f.host.SetIni("web_settings.ini", "Settings", "touchscreenips", "");
  XStartMiscFunctionsASP(f.st);
  EXPECT_TRUE(c.TouchScreenIps.empty());
}

struct TouchCase {
  const char* ips;
  const char* address;
  const char* agent;
  const char* audrey_style;
  bool touch;
  // The expected style after the header call: audrey_style for a touch client, otherwise the
  // "Link" loaded from the ini.
  const char* row_style;
};

class TouchScreen : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchScreen, ByAddressOrUserAgent) {
  const TouchCase& c = GetParam();
  ChromeFixture f(c.address, {{"HTTP_USER_AGENT", c.agent}});
  f.host.SetIni("web_settings.ini", "Settings", "touchscreenips", c.ips);
  f.host.SetIni("web_settings.ini", "Settings", "rowstyle", "Link");
  f.host.SetIni("web_settings.ini", "Settings", "audreyrowstyle", c.audrey_style);
  XStartMiscFunctionsASP(f.st);
  // The result is returned and also stored in the state, and the two must agree.
  EXPECT_EQ(xStartHeaderASP(f.st, f.req), c.touch);
  EXPECT_EQ(f.st.chrome.TouchScreenClient, c.touch);
  EXPECT_EQ(f.st.chrome.RowStyle, c.row_style);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TouchScreen,
    ::testing::ValuesIn(std::vector<TouchCase>{
        TouchCase{"192.168.1.5,192.168.1.6", "192.168.1.6", "Mozilla", "Button", true, "Button"},
        TouchCase{"192.168.1.5, 192.168.1.6", "192.168.1.6", "Mozilla", "Button", false, "Link"},
        TouchCase{"192.168.1.5", "192.168.1.50", "Mozilla", "Button", false, "Link"},
        TouchCase{"", "10.0.0.1", "Mozilla/5.0 (QNX) Photon", "Image", true, "Image"},
        TouchCase{"", "10.0.0.1", "qnx audrey", "Image", false, "Link"},
        TouchCase{"", "10.0.0.1", "Audrey/1.0", "", true, ""}}),
    [](const auto& row) { return testing::RowName(row.index, row.param.address, row.param.agent); });

struct VersionCase {
  const char* version;
  float number;
  int16_t level;
};

class HostVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HostVersion, AsOneNumber) {
  const VersionCase& c = GetParam();
  ChromeFixture f;
  f.host.version = c.version;
  Variant n = NumericHSVersion(f.st);
  EXPECT_EQ(n.type(), automation::VarType::Single);
  // The comparison is exact, so the text must round to the same float as the literal.
  EXPECT_EQ(n.ToSingle(), c.number);
  xStartHeaderASP(f.st, f.req);
  EXPECT_EQ(f.st.chrome.HostVersionLevel, c.level);
}

INSTANTIATE_TEST_SUITE_P(Table, HostVersion,
                         ::testing::ValuesIn(std::vector<VersionCase>{
                             VersionCase{"2.2.0.11", 2.2011f, 1}, VersionCase{"1.7 Build 44", 1.744f, 1},
                             VersionCase{"", 1.538f, 1}, VersionCase{"abc", 1.6f, 1},
                             VersionCase{"1.538", 1.538f, 1}, VersionCase{"1.537", 1.537f, 0},
                             VersionCase{"1.5 Beta 3", 1.53f, 0}, VersionCase{"2", 2.0f, 1}}),
                         [](const auto& row) { return testing::RowName(row.index, row.param.version); });

TEST(HostVersion, AFailingVersionCountsAsZero) {
  ChromeFixture f;
  f.host.failing.insert("version");
  EXPECT_TRUE(NumericHSVersion(f.st).IsEmpty());
  // Preset to 1 so that the 0 below proves the header call wrote it.
  f.st.chrome.HostVersionLevel = 1;
  xStartHeaderASP(f.st, f.req);
  EXPECT_EQ(f.st.chrome.HostVersionLevel, 0);
  // One entry from the direct call and one from the header call.
  ASSERT_EQ(f.host.log.size(), 2u);
  // rfind from position 0 tests the prefix only, leaving the error text open.
  EXPECT_EQ(f.host.log[0].text.rfind("NumericHSVersion Line 10 ", 0), 0u);
}

}  // namespace
}  // namespace corvane::chrome
