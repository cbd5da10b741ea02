// The access right through the device page's request entry: with ENHANCED or
// BASIC security a client at level 0 sees the grid, but its click switches
// nothing and its "Save" or "Rebuild" stores and rebuilds nothing; one
// "Unauthorized" entry names it and what it tried.
#include <gtest/gtest.h>

#include "chrome_fakes.h"
#include "support/grid_world.h"
#include "shell/settings.h"
#include "shell/web.h"

namespace corvane::chrome {
namespace {

using testing::Dev;
using testing::FakeMenuDb;
using testing::LogEntry;
using testing::MakeRequest;
using testing::MakeResponse;

using Fields = std::map<std::string, std::string>;

class AccessTest : public ::testing::Test {
 protected:
  AccessTest() : w({Dev("A", "1", "Hall", "Lamp", 3)}) {
    InitHW(w.st, 0);
    w.st.settings.FullRedrawNeeded = false;
    w.host.SetIni("web_settings.ini", "Settings", "dbpath", "Data Source=menus.db");
    db.OnParam("FROM MenuUsers WHERE", Variant("10.0.0.5"), {{Variant("Kitchen"), Variant(int32_t{10}), Variant("10.0.0.5")}});
  }

  std::string Request(const char* mode, const char* address, const char* user, Fields query, Fields form = {}) {
    w.host.SetIni("web_settings.ini", "Settings", "usesecurity", mode);
    Variant page = DeviceGridAsp(w.st, MakeRequest(std::move(query), std::move(form),
                                                   {{"REMOTE_ADDR", address}, {"AUTH_USER", user}}),
                                 MakeResponse());
    return page.ToString();
  }
  std::vector<LogEntry> Unauthorized() const {
    std::vector<LogEntry> out;
    for (const auto& e : w.host.log)
      if (e.type == "Unauthorized") out.push_back(e);
    return out;
  }

  testing::GridWorld w;
  FakeMenuDb db;
};

TEST_F(AccessTest, LevelZeroClickSwitchesNothingAndGetsTheRealColourBack) {
  struct Case {
    const char* mode;
    const char* address;
    const char* user;
    bool switches;
    const char* who;
  } cases[] = {
      {"ENHANCED", "10.0.0.9", "", false, "None"},
      {"BASIC", "10.0.0.9", "guest", false, "Anonymous Guest"},
      {"ENHANCED", "10.0.0.5", "", true, nullptr},
      {"BASIC", "10.0.0.9", "alice", true, nullptr},
      {"NONE", "10.0.0.9", "", true, nullptr},
      {"", "10.0.0.9", "", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.address + " " + c.user);
    w.host.exec.clear();
    w.host.log.clear();
    const std::string page = Request(c.mode, c.address, c.user, {{"ClientAction", "A1:Hall Lamp"}});
    EXPECT_EQ(w.host.exec.size(), c.switches ? 1u : 0u);
    if (c.switches) {
      EXPECT_TRUE(Unauthorized().empty());
      continue;
    }
    // The hidden frame's answer puts the LED back to red (off).
    EXPECT_NE(page.find("Frame.name=visible|Form.name=status|I0.src=/Corvane/led-red.gif|"), std::string::npos);
    EXPECT_EQ(Unauthorized(), (std::vector<LogEntry>{{"Unauthorized", std::string(c.who) +
                                                                          " at 10.0.0.9 attempted to switch A1:Hall "
                                                                          "Lamp at 3/2/2024 12:00:00 PM. "}}));
  }
}

TEST_F(AccessTest, LevelZeroSeesTheGridAndPollsButSavesAndRebuildsNothing) {
  const std::string screen = Request("ENHANCED", "10.0.0.9", "", {{"ClientAction", "xx"}});
  EXPECT_NE(screen.find("<img name='I0'"), std::string::npos);
  const std::string poll = Request("ENHANCED", "10.0.0.9", "", {{"ClientAction", "x"}});
  EXPECT_EQ(poll.find("<img name='I0'"), std::string::npos);
  EXPECT_NE(poll.find("</script>"), std::string::npos) << poll;
  EXPECT_TRUE(Unauthorized().empty());

  w.host.devices.push_back(Dev("B", "4", "Yard", "Pump"));
  const std::string saved = Request("ENHANCED", "10.0.0.9", "", {},
                                    {{"Save", "Save Setup"}, {"Refresh", "99"}, {"Background", "red"}});
  EXPECT_NE(saved.find("<img name='I0'"), std::string::npos);  // still the full screen
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), std::nullopt);
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Background"), std::nullopt);
  Request("BASIC", "10.0.0.9", "", {}, {{"Rebuild", "Rebuild Grid"}});
  EXPECT_FALSE(grid::FindCell(w.st.grid, "B", "4"));
  EXPECT_EQ(Unauthorized(),
            (std::vector<LogEntry>{
                {"Unauthorized", "None at 10.0.0.9 attempted to save the setup at 3/2/2024 12:00:00 PM. "},
                {"Unauthorized", "Anonymous Guest at 10.0.0.9 attempted to rebuild the grid at 3/2/2024 12:00:00 PM. "}}));

  // A known client at level 10 saves and rebuilds.
  Request("ENHANCED", "10.0.0.5", "", {}, {{"Save", "Save Setup"}, {"Refresh", "99"}});
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), std::optional<std::string>("99"));
  Request("ENHANCED", "10.0.0.5", "", {}, {{"Rebuild", "Rebuild Grid"}});
  EXPECT_TRUE(grid::FindCell(w.st.grid, "B", "4"));
  EXPECT_EQ(Unauthorized().size(), 2u);
}

// With the host's include scripts drawing the page, the built-in check still
// decides whether a click, a "Save" or a "Rebuild" may change anything.
TEST_F(AccessTest, WithTheHostsScriptsLevelZeroStillChangesNothing) {
  w.st.settings.UseExternalIncludes = true;
  w.host.devices.push_back(Dev("B", "4", "Yard", "Pump"));
  Request("ENHANCED", "10.0.0.9", "", {{"ClientAction", "A1:Hall Lamp"}});
  Request("ENHANCED", "10.0.0.9", "", {}, {{"Save", "Save Setup"}, {"Refresh", "99"}});
  Request("BASIC", "10.0.0.9", "guest", {}, {{"Rebuild", "Rebuild Grid"}});
  EXPECT_TRUE(w.host.exec.empty());
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), std::nullopt);
  EXPECT_FALSE(grid::FindCell(w.st.grid, "B", "4"));
  EXPECT_EQ(Unauthorized(),
            (std::vector<LogEntry>{
                {"Unauthorized", "None at 10.0.0.9 attempted to switch A1:Hall Lamp at 3/2/2024 12:00:00 PM. "},
                {"Unauthorized", "None at 10.0.0.9 attempted to save the setup at 3/2/2024 12:00:00 PM. "},
                {"Unauthorized", "Anonymous Guest at 10.0.0.9 attempted to rebuild the grid at 3/2/2024 12:00:00 PM. "}}));

  // A known client switches, saves and rebuilds.
  Request("ENHANCED", "10.0.0.5", "", {{"ClientAction", "A1:Hall Lamp"}});
  EXPECT_EQ(w.host.exec.size(), 1u);
  Request("ENHANCED", "10.0.0.5", "", {}, {{"Save", "Save Setup"}, {"Refresh", "99"}, {"Compatibility", "on"}});
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), std::optional<std::string>("99"));
  Request("ENHANCED", "10.0.0.5", "", {}, {{"Rebuild", "Rebuild Grid"}});
  EXPECT_TRUE(grid::FindCell(w.st.grid, "B", "4"));
  EXPECT_EQ(Unauthorized().size(), 3u);
}

TEST_F(AccessTest, AFailingSecurityCheckRefuses) {
  db.rules.clear();
  db.Fail("SELECT");
  Request("ENHANCED", "10.0.0.5", "", {}, {{"Save", "Save Setup"}, {"Refresh", "99"}});
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), std::nullopt);
}

// A Save or Rebuild starts the chrome and checks the client before it
// changes anything; the page it answers with does not do either again, so
// a failing check is logged once.
TEST_F(AccessTest, SaveAndRebuildRunTheChromeStartAndTheCheckOnce) {
  const Fields forms[] = {{{"Save", "Save Setup"}, {"Refresh", "99"}}, {{"Rebuild", "Rebuild Grid"}}};
  for (const Fields& form : forms) {
    SCOPED_TRACE(form.begin()->first);
    db.queries.clear();
    Request("ENHANCED", "10.0.0.5", "", {}, form);
    size_t checks = 0;
    for (const auto& [sql, params] : db.queries) checks += sql.find("FROM MenuUsers WHERE SecID") != std::string::npos &&
                                                            sql.rfind("SELECT", 0) == 0;
    EXPECT_EQ(checks, 1u);
  }
  db.rules.clear();
  db.Fail("FROM MenuUsers");
  for (const Fields& form : forms) {
    SCOPED_TRACE(form.begin()->first);
    w.host.log.clear();
    Request("ENHANCED", "10.0.0.5", "", {}, form);
    size_t failures = 0;
    for (const LogEntry& e : w.host.log) failures += e.text.rfind("XSecurityCheck Line", 0) == 0;
    EXPECT_EQ(failures, 1u);
  }
}

// A client that may only look is told so on the page, with or without a
// Save it tried; a client that may change anything is not.
TEST_F(AccessTest, ALevelZeroClientReadsThatItMayOnlyLook) {
  const std::string notice =
      "<tr><td class=\"TABLEROWODD\" colspan=\"3\" align=\"Center\" >This client may only look: it cannot switch "
      "devices or change the settings.</td></tr>";
  EXPECT_NE(Request("ENHANCED", "10.0.0.9", "", {{"ClientAction", "xx"}}).find(notice), std::string::npos);
  EXPECT_NE(Request("BASIC", "10.0.0.9", "", {{"ClientAction", "xx"}}).find(notice), std::string::npos);
  EXPECT_NE(Request("ENHANCED", "10.0.0.9", "", {}, {{"Save", "Save Setup"}, {"Refresh", "99"}}).find(notice),
            std::string::npos);
  w.st.settings.UseExternalIncludes = true;  // the built-in check runs for the Save
  EXPECT_NE(Request("ENHANCED", "10.0.0.9", "", {}, {{"Save", "Save Setup"}, {"Refresh", "99"}}).find(notice),
            std::string::npos);
  w.st.settings.UseExternalIncludes = false;
  for (const char* mode : {"NONE", ""})
    EXPECT_EQ(Request(mode, "10.0.0.9", "", {{"ClientAction", "xx"}}).find("may only look"), std::string::npos) << mode;
  EXPECT_EQ(Request("ENHANCED", "10.0.0.5", "", {{"ClientAction", "xx"}}).find("may only look"), std::string::npos);
  EXPECT_EQ(Request("BASIC", "10.0.0.9", "alice", {{"ClientAction", "xx"}}).find("may only look"), std::string::npos);
}

}  // namespace
}  // namespace corvane::chrome
