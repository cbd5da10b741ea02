/*
 * Tests how the plugin reads its settings, resets itself and writes to the host's log.
 * LoadSettings fetches values from the host's ini files and converts them into the state, throwing
 * at the first one that will not convert. InitHW clears the refresh flag, runs LoadSettings, opens
 * a new event queue and asks for a full redraw; a settings error becomes the pending error, which
 * LogMessage appends to its entry and clears. If that entry cannot be written, the error leaves
 * InitHW and the later steps are not run. The host interface must be in the state before any of
 * this can succeed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "shell/settings.h"
#include "core/state.h"
#include "support/fake_platform.h"
#include "shell/shell_test_util.h"
#include "support/fake_host.h"

namespace corvane {
namespace {

using automation::Error;
using testing::FakeHost;
using testing::LogEntry;

struct IniValue {
  std::string file, section, key, value;
};

// Settings to put into the host's ini files and the values expected in memory afterwards; a key
// left out of ini tests its default.
struct LoadCase {
  // Becomes part of the googletest name, so it has to be unique and should keep to letters and
  // digits.
  const char* name;
  std::vector<IniValue> ini;
  bool use_external_includes;
  std::string web_server_url;
  std::string background;
  int32_t refresh;
  // Makes googletest print the case name in its messages, where it would otherwise dump the bytes
  // of the struct.
  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class LoadSettingsTest : public ::testing::TestWithParam<LoadCase> {
 protected:
  // Supplies the loopback name that is used as the server when the Server key is absent.
  testing::RecordingPlatform platform_;
  platform::ScopedPlatform scoped_{platform_};
  FakeHost host_;
  PluginState st_;
};

TEST_P(LoadSettingsTest, ReadsTheSettingsIntoMemory) {
  const LoadCase& c = GetParam();
  for (const auto& v : c.ini) host_.SetIni(v.file, v.section, v.key, v.value);
  st_.host.hs = host_.hs();
  LoadSettings(st_);
  EXPECT_EQ(st_.settings.UseExternalIncludes, c.use_external_includes);
  EXPECT_EQ(st_.settings.WebServerUrl, c.web_server_url);
  EXPECT_EQ(st_.settings.BackgroundColor, c.background);
  EXPECT_EQ(st_.settings.RefreshSeconds, c.refresh);
  // One read for each of Compatibility, Server, svrport, Background and Refresh, whether or not
  // the key exists.
  EXPECT_EQ(host_.calls, testing::Repeat("GetIniSetting", 5));
  EXPECT_TRUE(host_.log.empty());
}

const char* kIni = "Corvane.ini";
const char* kGen = "General";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsTest,
    ::testing::ValuesIn(std::vector<LoadCase>{
        LoadCase{"Defaults", {}, false, "http://localhost:80", "black", 10},
        LoadCase{"AllSet",
                 {{kIni, kGen, "Compatibility", "1"},
                  {kIni, kGen, "Server", "192.168.1.20"},
                  {"settings.ini", "Settings", "svrport", "8080"},
                  {kIni, kGen, "Background", "#203040"},
                  {kIni, kGen, "Refresh", "30"}},
                 true, "http://192.168.1.20:8080", "#203040", 30},
        LoadCase{"QuotedServer", {{kIni, kGen, "Server", "\"myhost\""}}, false, "http://myhost:80", "black", 10},
        LoadCase{"UnquotedServer", {{kIni, kGen, "Server", "myhost"}}, false, "http://myhost:80", "black", 10},
        LoadCase{"QuoteInsideServer", {{kIni, kGen, "Server", "my\"ho\"st"}}, false, "http://myhost:80", "black", 10},
        LoadCase{"QuotedPort", {{"settings.ini", "Settings", "svrport", "\"81\""}}, false, "http://localhost:81",
                 "black", 10},
        // The port comes from the host's own file, not from Corvane.ini.
        LoadCase{"PortInWrongFile", {{kIni, kGen, "svrport", "99"}}, false, "http://localhost:80", "black", 10},
        LoadCase{"CompatibilityWordTrue", {{kIni, kGen, "Compatibility", "tRUE"}}, true, "http://localhost:80",
                 "black", 10},
        LoadCase{"CompatibilityWordFalse", {{kIni, kGen, "Compatibility", "False"}}, false, "http://localhost:80",
                 "black", 10},
        LoadCase{"CompatibilityZero", {{kIni, kGen, "Compatibility", "0"}}, false, "http://localhost:80", "black",
                 10},
        LoadCase{"CompatibilityOtherNumber", {{kIni, kGen, "Compatibility", "-2"}}, true, "http://localhost:80",
                 "black", 10},
        LoadCase{"RefreshTieRoundsDownToEven", {{kIni, kGen, "Refresh", "2.5"}}, false, "http://localhost:80",
                 "black", 2},
        LoadCase{"RefreshTieRoundsUpToEven", {{kIni, kGen, "Refresh", "3.5"}}, false, "http://localhost:80",
                 "black", 4},
        LoadCase{"RefreshRoundsToNearest", {{kIni, kGen, "Refresh", "7.6"}}, false, "http://localhost:80", "black",
                 8},
        LoadCase{"BackgroundAsTyped", {{kIni, kGen, "Background", " Navy \""}}, false, "http://localhost:80",
                 " Navy \"", 10}}),
    [](const ::testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

// Shows that the default server name is asked of the platform and is not a fixed "localhost"; the
// port still falls back to 80.
TEST(LoadSettings, DefaultServerIsThePlatformsLoopbackName) {
  testing::RecordingPlatform platform;
  platform.loopback = "self.example";
  platform::ScopedPlatform scoped(platform);
  FakeHost host;
  PluginState st;
  st.host.hs = host.hs();
  LoadSettings(st);
  EXPECT_EQ(st.settings.WebServerUrl, "http://self.example:80");
}

// A failing conversion ends LoadSettings; what was read before it is stored,
// what comes after keeps its previous value.
struct StopCase {
  const char* key;
  std::string value;
  bool url_stored;
  bool background_stored;
};

TEST(LoadSettings, StopsAtTheFirstFailingConversion) {
  // Compatibility is converted first, so its failure leaves the URL and the background at their
  // old values. Refresh is converted last, so both are already stored when it fails. The text 1e10
  // is a valid number, but 10,000,000,000 is above the 32-bit limit of 2,147,483,647.
  const StopCase cases[] = {
      {"Compatibility", "abc", false, false},
      {"Refresh", "abc", true, true},
      {"Refresh", "1e10", true, true},  // overflow of a 32-bit integer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    FakeHost host;
    host.SetIni(kIni, kGen, c.key, c.value);
    // A value that differs from both the default and the old colour, so the check below can tell
    // which of them was kept.
    host.SetIni(kIni, kGen, "Background", "white");
    PluginState st;
    st.host.hs = host.hs();
    // None of these old values is a default, so a setting reset to its default would not pass for
    // one left alone.
    st.settings.WebServerUrl = "old url";
    st.settings.BackgroundColor = "old colour";
    st.settings.RefreshSeconds = 99;
    EXPECT_NE(testing::ErrorNumberOf([&] { LoadSettings(st); }), 0);
    EXPECT_EQ(st.settings.WebServerUrl, c.url_stored ? "http://localhost:80" : "old url");
    EXPECT_EQ(st.settings.BackgroundColor, c.background_stored ? "white" : "old colour");
    EXPECT_EQ(st.settings.RefreshSeconds, 99);
    // LoadSettings only throws; writing the log entry is up to its caller, as InitHW does.
    EXPECT_TRUE(host.log.empty());
  }
}

class InitHWTest : public ::testing::Test {
 protected:
  void SetUp() override { st_.host.hs = host_.hs(); }
  FakeHost host_;
  PluginState st_;
};

TEST_F(InitHWTest, ResetsFlagsAndQueueAndReloads) {
  host_.SetIni(kIni, kGen, "Refresh", "15");
  // Both flags start out opposite to what InitHW must leave behind.
  st_.settings.PropertiesRefreshNeeded = true;
  st_.settings.FullRedrawNeeded = false;
  st_.changeLog.Restart();
  st_.changeLog.Add(Variant("queued before"));
  // Holding on to the old queue keeps it alive, so the new one cannot land at the same address and
  // the pointer comparison below means something.
  const auto old_queue = st_.changeLog.entries();

  EXPECT_EQ(InitHW(st_, 0), "");

  EXPECT_FALSE(st_.settings.PropertiesRefreshNeeded);
  EXPECT_TRUE(st_.settings.FullRedrawNeeded);
  EXPECT_EQ(st_.settings.RefreshSeconds, 15);
  ASSERT_TRUE(st_.changeLog.entries());
  EXPECT_NE(st_.changeLog.entries().get(), old_queue.get());  // events queued before are dropped
  EXPECT_EQ(st_.changeLog.entries()->Count(), 0);
  EXPECT_TRUE(host_.log.empty());
}

// Refresh is the last value converted, so the new background is stored and RefreshSeconds keeps
// its 12. InitHW logs the failure at step 20 and goes on to the queue and the redraw flag, and its
// result is the same empty text as on success.
TEST_F(InitHWTest, FailingSettingsAreLoggedAndTheRestStillRuns) {
  host_.SetIni(kIni, kGen, "Refresh", "abc");
  host_.SetIni(kIni, kGen, "Background", "white");
  st_.settings.PropertiesRefreshNeeded = true;
  st_.settings.RefreshSeconds = 12;

  EXPECT_EQ(InitHW(st_, 0), "");

  EXPECT_EQ(host_.log, (std::vector<LogEntry>{{"Corvane", "InitHW Line 20 Type mismatch"}}));
  EXPECT_FALSE(st_.err.pending);
  EXPECT_FALSE(st_.settings.PropertiesRefreshNeeded);
  EXPECT_EQ(st_.settings.BackgroundColor, "white");
  EXPECT_EQ(st_.settings.RefreshSeconds, 12);
  ASSERT_TRUE(st_.changeLog.entries());
  EXPECT_EQ(st_.changeLog.entries()->Count(), 0);
  EXPECT_TRUE(st_.settings.FullRedrawNeeded);
}

// With no host the settings fail, and then so does the entry that should report it. That second
// error is raised inside the error handling, so it ends InitHW.
TEST(InitHW, WithoutHostTheFailedLogEntryReachesTheCaller) {
  PluginState st;
  st.settings.PropertiesRefreshNeeded = true;
  EXPECT_NE(testing::ErrorNumberOf([&] { InitHW(st, 0); }), 0);
  EXPECT_FALSE(st.settings.PropertiesRefreshNeeded);  // step 1 ran
  EXPECT_FALSE(st.changeLog.entries());                // the later steps did not
  EXPECT_FALSE(st.settings.FullRedrawNeeded);
}

// The text is not interpreted; only whether it is empty counts, so a single blank already gives
// "1".
TEST(FlagText, AnyPostedTextIsOne) {
  EXPECT_EQ(FlagText("1"), "1");
  EXPECT_EQ(FlagText("on"), "1");
  EXPECT_EQ(FlagText(" "), "1");
  EXPECT_EQ(FlagText(""), "0");
}

// ---- the log writer ----

struct LogCase {
  const char* name;
  std::string type;
  std::string label;
  bool pending;
  int32_t number;
  int32_t step;
  std::string expected_text;
};

TEST(LogMessage, WritesLabelAndPendingError) {
  const LogCase cases[] = {
      {"notice", "Corvane", "Version 1.2.0 Registered with Homeseer", false, 0, 0,
       "Version 1.2.0 Registered with Homeseer"},
      {"error", "Corvane", "InitHW", true, automation::err::kTypeMismatch, 40, "InitHW Line 40 Type mismatch"},
      {"trailing blank", "Corvane", "Register Callback ", true, automation::err::kTypeMismatch, 70,
       "Register Callback  Line 70 Type mismatch"},
      {"trailing blank, no error", "Corvane", "Register Callback ", false, 0, 0, "Register Callback "},
      {"leading blank", "Corvane", " x", true, automation::err::kObjectNotSet, 10, " x Line 10 Object variable not set"},
      {"other type", "Web Log", "GET /", false, 0, 0, "GET /"},
      {"empty label", "Corvane", "", true, automation::err::kOverflow, 30, " Line 30 Overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    PluginState st;
    st.host.hs = host.hs();
    if (c.pending) st.err.Set(Error(c.number), c.step);
    LogMessage(st, c.type, c.label);
    EXPECT_EQ(host.log, (std::vector<LogEntry>{{c.type, c.expected_text}}));
    // Writing an entry uses up the pending error. If it stayed, the error would be repeated in
    // entries that have nothing to do with it.
    EXPECT_FALSE(st.err.pending);
    // A second entry finds no error pending.
    LogMessage(st, c.type, "next");
    EXPECT_EQ(host.log.back().text, "next");
  }
}

TEST(LogMessage, AFailingHostCallGoesToTheCaller) {
  FakeHost host;
  host.failing.insert("writelog");
  PluginState st;
  st.host.hs = host.hs();
  // A different error from the one the fake raises, so the check below shows that the caller gets
  // the host's failure and not the pending one.
  st.err.Set(Error(automation::err::kTypeMismatch), 10);
  EXPECT_EQ(testing::ErrorNumberOf([&] { LogMessage(st, "Corvane", "InitHW"); }),
            automation::err::kInvalidProcedureCall);
  EXPECT_TRUE(host.log.empty());

  // Here hs was never set, so the call fails before there is any host to reach.
  PluginState no_host;
  EXPECT_NE(testing::ErrorNumberOf([&] { LogMessage(no_host, "Corvane", "x"); }), 0);
}

}  // namespace
}  // namespace corvane
