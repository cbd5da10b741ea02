// The built-in chrome's start and page header kept between requests, on the
// reference host's own objects over a copy of the demo site (its INI files,
// site files and menu database): each input of the start and of the header
// edited shows at the next request, each failing input logs at every
// request, and a random run of edits and requests gives the same pages and
// log entries as the whole road (start, header, setup form and the rest of
// the page read and drawn afresh) would.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "automation/dispatch.h"
#include "chrome/kept_header.h"
#include "grid/screen.h"
#include "host/asp_objects.h"
#include "host/host_core.h"
#include "host/web_request.h"
#include "platform/database.h"
#include "platform/platform_test_util.h"
#include "script/script_control.h"
#include "shell/hspi.h"
#include "support/layered_platform.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using platform::testing::ReadFile;

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The demo site with its menu database, served by a host whose plug-in is
// linked in on a state of the test's own; the clock stands still unless
// the test moves it.
class KeptChromeTest : public ::testing::Test {
 public:
  KeptChromeTest() {
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", site.path(), fs::copy_options::recursive);
    db = (site.path() / "config" / "menus.db").string();
    Sql(ReadFile(site.path() / "config" / "menus.sql"));
    WriteFile(site.path() / "config" / "Corvane.ini",
              "[General]\nCompatibility=0\nShowInMenu=1\nServer=127.0.0.1\nBackground=black\nRefresh=3\n");
    previous_site_ = platform::SetSiteFolder(site.path().string());
    script::RegisterScriptControl();
    host::HostOptions options;
    options.site = site.path();
    options.web_dir = fs::path(CORVANE_SOURCE_DIR) / "web";
    options.watch_interval = std::chrono::milliseconds(0);
    options.console = nullptr;
    core = std::make_unique<host::HostCore>(options);
    core->StartPlugin(8080, Variant(automation::MakeRef<hspi>(state)));
  }
  ~KeptChromeTest() override {
    core->Shutdown();
    core.reset();
    platform::CloseDatabases();
    platform::SetSiteFolder(previous_site_);
  }

  // SQL run by another connection, as an admin's sqlite3 would.
  void Sql(const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(h);
  }
  void Setting(const std::string& key, const std::string& value) { SetIn("web_settings.ini", key, value); }
  // A key of a settings file of config/ set, added at its end when missing.
  void SetIn(const std::string& file, const std::string& key, const std::string& value) {
    const fs::path path = site.path() / "config" / file;
    std::string text = ReadFile(path);
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) {
      if (!text.empty() && text.back() != '\n') text += "\n";
      text += key + "=" + value + "\n";
    } else {
      const size_t end = text.find('\n', at + 1);
      text.replace(at + 1, end - at - 1, key + "=" + value);
    }
    WriteFile(path, text);
  }
  fs::path Html(const std::string& relative) { return site.path() / "html" / relative; }

  struct Answer {
    std::string page;
    std::vector<std::string> log;  // the entries the request wrote
    bool kept = false;             // the start came from the kept one
    bool header_kept = false;      // the header came from a kept one
    int64_t cursor = 0;            // the position of polls without "Seen" before the request
  };
  // `cursor`: where polls without "Seen" start (a poll run again lists the
  // same changes).
  // `form`: the body of a posted form (url-encoded); none for a get.
  Answer Request(const std::string& action, const std::string& address = "127.0.0.1", bool whole_start = false,
                 std::optional<int64_t> cursor = std::nullopt, const std::string& form = "") {
    host::Request message{form.empty() ? boost::beast::http::verb::get : boost::beast::http::verb::post,
                          "/Corvane/Corvane.asp" + (action.empty() ? std::string() : "?ClientAction=" + action), 11};
    message.set(boost::beast::http::field::host, "127.0.0.1:8080");
    message.set(boost::beast::http::field::user_agent, "Mozilla/5.0");
    if (!form.empty()) {
      message.set(boost::beast::http::field::content_type, "application/x-www-form-urlencoded");
      message.body() = form;
      message.prepare_payload();
    }
    auto request = std::make_shared<host::WebRequest>(message, host::Peer{address, 0, "127.0.0.1", 8080});
    request->TakeMessage(std::move(message));
    Variant req = host::MakeAspRequest(host::AspRequestData{std::move(request), ""});
    Variant response = host::MakeAspResponse(std::make_shared<host::AspResponseState>());
    const size_t logged = core->RecentLog(100000).size();
    Answer a;
    core->RunOnApartment([&] {
      // The whole road: nothing kept stands for this request, and what it
      // keeps is dropped after it, so the kept road goes on with its own
      // (the folders the header is keyed by stay known, as they do for the
      // life of the plug-in).
      std::shared_ptr<chrome::KeptStart> start;
      std::deque<chrome::KeptHeader::Entry> headers;
      std::shared_ptr<grid::KeptForm> form;
      std::shared_ptr<grid::KeptCells> cells;
      std::shared_ptr<grid::KeptScreen> screen;
      if (whole_start) {
        start = std::exchange(state.kept_start, nullptr);
        if (state.kept_header) headers = std::exchange(state.kept_header->entries, {});
        form = std::exchange(state.kept_form, nullptr);
        cells = std::exchange(state.kept_cells, nullptr);
        screen = std::exchange(state.kept_screen, nullptr);
      }
      if (cursor) state.changeLog.set_unpositioned(*cursor);
      a.cursor = state.changeLog.unpositioned();
      const void* kept = state.kept_start.get();
      const uint64_t served = state.kept_header ? state.kept_header->served : 0;
      a.page = automation::Call(core->Plugin(), "DeviceGridAsp", req, response).ToString();
      a.kept = kept && state.kept_start.get() == kept;
      a.header_kept = state.kept_header && state.kept_header->served > served;
      if (whole_start) {
        state.kept_start = std::move(start);
        if (state.kept_header) state.kept_header->entries = std::move(headers);
        state.kept_form = std::move(form);
        state.kept_cells = std::move(cells);
        state.kept_screen = std::move(screen);
      }
    });
    const auto log = core->RecentLog(100000);
    for (size_t i = logged; i < log.size(); ++i) a.log.push_back(log[i].type + " " + log[i].text);
    return a;
  }
  // Requests until the start is kept: the first opens the menu database,
  // the second keeps its start; true when the third used it.
  bool Warm(const std::string& action, const std::string& address = "127.0.0.1") {
    Request(action, address);
    Request(action, address);
    return Request(action, address).kept;
  }
  // Full screens until the header is kept: true when the third came from it.
  bool WarmHeader(const std::string& address = "127.0.0.1") {
    Request("xx", address);
    Request("xx", address);
    return Request("xx", address).header_kept;
  }
  static bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

  platform::testing::TempFolder site;
  std::string db;
  testing::FixedClock clock{automation::Date{45353.5}};  // 3/2/2024 12:00:00 PM
  PluginState state;
  std::unique_ptr<host::HostCore> core;

 private:
  std::string previous_site_;
};

// Each input of the start, edited: the next request shows it, and later
// ones come from the start kept again.
TEST_F(KeptChromeTest, AnEditedInputShowsAtTheNextRequest) {
  struct Case {
    const char* input;
    std::function<void(KeptChromeTest&)> edit;
    const char* address;
    const char* shown;  // on the full screen after the edit; nullptr: the slide-in menu gone
  } cases[] = {
      {"the client's row, changed by another connection",
       [](KeptChromeTest& t) { t.Sql("UPDATE MenuUsers SET UserID = 'Boss' WHERE SecID = '127.0.0.1'"); }, "127.0.0.1",
       "<b>User:</b> Boss</td>"},
      {"the client's address", [](KeptChromeTest&) {}, "127.0.0.2", "<b>User:</b> None</td>"},
      {"a site file", [](KeptChromeTest& t) { WriteFile(t.site.path() / "html" / "head.htm", "<p>new head</p>"); },
       "127.0.0.1", "<p>new head</p>"},
      {"the menu database replaced",
       [](KeptChromeTest& t) {
         const std::string copy = t.db + ".new";
         fs::copy_file(t.db, copy);
         sqlite3* h = nullptr;
         sqlite3_open(copy.c_str(), &h);
         sqlite3_exec(h, "UPDATE MenuUsers SET UserID = 'Copy' WHERE SecID = '127.0.0.1'", nullptr, nullptr, nullptr);
         sqlite3_close(h);
         fs::rename(copy, t.db);
       },
       "127.0.0.1", "<b>User:</b> Copy</td>"},
      {"web_settings.ini", [](KeptChromeTest& t) { t.Setting("useslideinmenu", "No"); }, "127.0.0.1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_TRUE(Warm("xx", c.address));
    c.edit(*this);
    const Answer edited = Request("xx", c.address);
    EXPECT_EQ(Has(edited.page, c.shown ? c.shown : "ssmItems["), c.shown != nullptr);
    EXPECT_EQ(edited.log, std::vector<std::string>{});
    EXPECT_EQ(Request("xx", c.address).page, edited.page);
    EXPECT_TRUE(Warm("xx", c.address));
  }
}

// The clock passing a second: the session stamp of the new second is
// written (by the whole start, run again for it).
TEST_F(KeptChromeTest, TheNextSecondStampsTheSessionAgain) {
  auto stamp = [&] {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "SELECT LastSessTime FROM MenuUsers WHERE SecID = '127.0.0.1'", -1, &s, nullptr);
    std::string out = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)
                          ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                          : "NULL";
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
  };
  ASSERT_TRUE(Warm("x"));
  EXPECT_EQ(stamp(), "2024-03-02 12:00:00");
  clock.Set(automation::Date{45353.5 + 1.0 / 86400});
  EXPECT_FALSE(Request("x").kept);
  EXPECT_EQ(stamp(), "2024-03-02 12:00:01");
}

// "Compatibility" on: the scripts' start and header run, nothing kept is
// used; off again, the built-in header is kept again.
TEST_F(KeptChromeTest, CompatibilityRunsTheScriptsStart) {
  ASSERT_TRUE(Warm("xx"));
  ASSERT_TRUE(WarmHeader());
  core->RunOnApartment([&] { state.settings.UseExternalIncludes = true; });
  const Answer scripts = Request("xx");
  EXPECT_TRUE(Has(scripts.page, "<b>User:</b> Owner</td>"));
  EXPECT_EQ(scripts.log, std::vector<std::string>{});
  EXPECT_FALSE(scripts.header_kept);
  // The scripts read the site's files themselves: an edit shows at once.
  SetIn("WeatherData.ini", "Temp", "71");
  EXPECT_TRUE(Has(Request("xx").page, "Temperature is 71 degrees"));
  EXPECT_FALSE(Request("xx").header_kept);
  core->RunOnApartment([&] { state.settings.UseExternalIncludes = false; });
  EXPECT_EQ(Request("xx").page, Request("xx", "127.0.0.1", true).page);
  EXPECT_TRUE(WarmHeader());
  EXPECT_TRUE(Has(Request("xx").page, "Temperature is 71 degrees"));
}

// A failing input: every request runs the whole start and logs its line.
TEST_F(KeptChromeTest, AFailingInputIsLoggedAtEveryRequest) {
  struct Case {
    const char* input;
    std::function<void(KeptChromeTest&)> fail;
    std::function<void(KeptChromeTest&)> mend;
    const char* logged;  // the start of the entry each request writes
  } cases[] = {
      {"the menu database damaged",
       [](KeptChromeTest& t) {
         fs::rename(t.db, t.db + ".kept");
         WriteFile(t.db, std::string(4096, 'x'));
       },
       [](KeptChromeTest& t) { fs::rename(t.db + ".kept", t.db); }, "Corvane XSecurityCheck Line 50 "},
      {"MenuUsers without its stamp column",
       [](KeptChromeTest& t) {
         t.Sql("ALTER TABLE MenuUsers DROP COLUMN LastSessTime");
         t.clock.Set(automation::Date{45353.5 + 1.0 / 86400});  // a second whose stamp is not written yet
       },
       [](KeptChromeTest& t) { t.Sql("ALTER TABLE MenuUsers ADD COLUMN LastSessTime DATETIME"); },
       "Corvane XSecurityCheck Line 100 "},
      {"web_settings.ini unreadable (a folder of that name)",
       [](KeptChromeTest& t) {
         fs::rename(t.site.path() / "config" / "web_settings.ini", t.site.path() / "config" / "web_settings.kept");
         fs::create_directory(t.site.path() / "config" / "web_settings.ini");
       },
       [](KeptChromeTest& t) {
         fs::remove(t.site.path() / "config" / "web_settings.ini");
         fs::rename(t.site.path() / "config" / "web_settings.kept", t.site.path() / "config" / "web_settings.ini");
       },
       "Corvane  XStartMiscFunctionsASP Line 10 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_TRUE(Warm("x"));
    c.fail(*this);
    for (int request = 0; request < 3; ++request) {
      const Answer a = Request("x");
      EXPECT_FALSE(a.kept);
      bool found = false;
      for (const std::string& line : a.log) found = found || line.rfind(c.logged, 0) == 0;
      EXPECT_TRUE(found) << ::testing::PrintToString(a.log);
    }
    c.mend(*this);
    EXPECT_TRUE(Warm("x"));
  }
}

// Each input of the page header and the setup form, edited: the next full
// screen shows it, as the whole road draws it, and later ones come from the
// header kept again.
TEST_F(KeptChromeTest, AnEditedHeaderInputShowsAtTheNextRequest) {
  using Edit = std::function<void(KeptChromeTest&)>;
  auto site_file = [](const char* relative, const char* text) {
    return [=](KeptChromeTest& t) { WriteFile(t.Html(relative), text); };
  };
  struct Case {
    const char* input;
    Edit edit;
    const char* shown;   // on the full screen after the edit
    const char* gone;    // no longer on it (nullptr: nothing)
  } cases[] = {
      {"includes.ini: an item of the logo bar hidden", [](KeptChromeTest& t) { t.SetIn("includes.ini", "logoShowClock", "1"); },
       "<tr class=\"logobar\"><td>", "alt=\"The time is "},
      {"WeatherData.ini: the temperature", [](KeptChromeTest& t) { t.SetIn("WeatherData.ini", "Temp", "71"); },
       "alt=\"Temperature is 71 degrees \"", "Temperature is 54 degrees"},
      {"WeatherData.ini: a forecast", [](KeptChromeTest& t) { t.SetIn("WeatherData.ini", "ExtForecast1", "Hail."); },
       "Forecast for Hail.</font>", "Tomorrow: sunny"},
      {"settings.ini: the host's page title", [](KeptChromeTest& t) { t.SetIn("settings.ini", "gWebPageTitle", "Elm Court"); },
       "<title>Elm Court - ", "<title>Maple Street - "},
      {"Corvane.ini: a stored setting of the form", [](KeptChromeTest& t) { t.SetIn("Corvane.ini", "Background", "teal"); },
       "name='Background' value ='teal'", "name='Background' value ='black'"},
      {"html/meta.htm", site_file("meta.htm", "<meta name=\"edited\">"), "<meta name=\"edited\">", nullptr},
      {"html/head.htm", site_file("head.htm", "<p>new head</p>"), "<p>new head</p>", "sitehead"},
      {"html/links.htm", site_file("links.htm", "<p>new links</p>"), "<p>new links</p>", nullptr},
      {"html/includes/ssmitems.txt", site_file("includes/ssmitems.txt", "<script>(******REPLACE_SSMITEMS******)(******REPLACE_SSMPREFS******)</script>"),
       "<script>ssmItems[0]=[\"Pages\"", nullptr},
      {"html/javascript/clock.js", site_file("javascript/clock.js", "<b>tick</b>"), "<td nowrap><b>tick</b></td>", nullptr},
      {"html/javascript/page_scroll.js", site_file("javascript/page_scroll.js", "<i>(******REPLACE_PAGESCROLL******)</i>"),
       "<i>wcontent[0]", nullptr},
      {"html/images/blank.gif removed", [](KeptChromeTest& t) { fs::remove(t.Html("images/blank.gif")); }, "</head>",
       "Jump to page content."},
      {"html/javascript replaced by another folder",
       [](KeptChromeTest& t) {
         fs::create_directory(t.Html("javascript.new"));
         fs::copy(t.Html("javascript"), t.Html("javascript.new"), fs::copy_options::recursive);
         WriteFile(t.Html("javascript.new/clock.js"), "<b>tock</b>");
         fs::rename(t.Html("javascript"), t.Html("javascript.old"));
         fs::rename(t.Html("javascript.new"), t.Html("javascript"));
       },
       "<td nowrap><b>tock</b></td>", nullptr},
      {"html/javascript/clock.js, in the folder put in place", site_file("javascript/clock.js", "<b>tack</b>"),
       "<td nowrap><b>tack</b></td>", "<b>tock</b>"},
      {"a slide-in menu line, changed by another connection",
       [](KeptChromeTest& t) { t.Sql("UPDATE MenuPOP SET MenuText = 'Rooms' WHERE MenuID = 0"); }, "ssmItems[0]=[\"Rooms\"",
       "ssmItems[0]=[\"Pages\""},
      {"the client's menu preferences, changed by another connection",
       [](KeptChromeTest& t) { t.Sql("UPDATE MenuPOPPref SET bartext = 'Elm Court' WHERE UserID = 'Owner'"); },
       "barText=\"Elm Court\"", "barText=\"Maple Street\""},
      {"the client's menu lines, removed by another connection", [](KeptChromeTest& t) { t.Sql("DELETE FROM MenuPOP"); },
       "</head>", "ssmItems["},
      {"includes.ini: the ticker off", [](KeptChromeTest& t) { t.SetIn("includes.ini", "usePageScroll", "0"); }, "</table>",
       "wcontent[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_TRUE(WarmHeader());
    c.edit(*this);
    const Answer edited = Request("xx");
    EXPECT_TRUE(Has(edited.page, c.shown)) << c.shown;
    if (c.gone) {
      EXPECT_FALSE(Has(edited.page, c.gone)) << c.gone;
    }
    EXPECT_EQ(edited.log, std::vector<std::string>{});
    EXPECT_EQ(edited.page, Request("xx", "127.0.0.1", true).page);
    EXPECT_TRUE(WarmHeader());
    EXPECT_EQ(Request("xx").page, edited.page);
  }
}

// The clock: a second passing changes the clock's tooltip in the kept
// header, a minute passing asks the host for sunrise and sunset again, a
// day passing changes the date; each page as the whole road draws it. The
// security mode NONE stamps no session, so the second changes nothing else.
TEST_F(KeptChromeTest, TheClockShowsInTheKeptHeader) {
  Setting("usesecurity", "NONE");
  ASSERT_TRUE(WarmHeader());
  EXPECT_TRUE(Has(Request("xx").page, "alt=\"The time is 3/2/2024 12:00:00 PM\""));
  const struct {
    double serial;
    const char* shown;
    bool kept;  // the header came from the kept one
  } steps[] = {
      {45353.5 + 1.0 / 86400, "alt=\"The time is 3/2/2024 12:00:01 PM\"", true},
      {45353.5 + 59.0 / 86400, "alt=\"The time is 3/2/2024 12:00:59 PM\"", true},
      {45353.5 + 60.0 / 86400, "alt=\"The time is 3/2/2024 12:01:00 PM\"", false},
      {45354.5 + 60.0 / 86400, "<td>3/3/2024</td>", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.shown);
    clock.Set(automation::Date{step.serial});
    const Answer a = Request("xx");
    EXPECT_EQ(a.header_kept, step.kept);
    EXPECT_TRUE(Has(a.page, step.shown));
    EXPECT_EQ(a.page, Request("xx", "127.0.0.1", true).page);
    EXPECT_TRUE(Request("xx").header_kept);
  }
}

// The client's address: each client's header of its own, kept side by side.
TEST_F(KeptChromeTest, EachClientHasItsOwnHeader) {
  ASSERT_TRUE(WarmHeader("127.0.0.1"));
  ASSERT_TRUE(WarmHeader("127.0.0.2"));
  const Answer owner = Request("xx", "127.0.0.1");
  const Answer other = Request("xx", "127.0.0.2");
  EXPECT_TRUE(owner.header_kept);
  EXPECT_TRUE(other.header_kept);
  EXPECT_TRUE(Has(owner.page, "<b>User:</b> Owner</td>"));
  EXPECT_TRUE(Has(owner.page, "ssmItems[0]"));
  EXPECT_TRUE(Has(other.page, "<b>User:</b> None</td>"));
  EXPECT_FALSE(Has(other.page, "ssmItems[0]"));
  EXPECT_EQ(owner.page, Request("xx", "127.0.0.1", true).page);
  EXPECT_EQ(other.page, Request("xx", "127.0.0.2", true).page);
}

// A device switched: the next full screen shows its LED in the new state,
// the rest of the grid as it was drawn.
TEST_F(KeptChromeTest, ASwitchedDeviceShowsAtTheNextFullScreen) {
  ASSERT_TRUE(WarmHeader());
  const std::string before = Request("xx").page;
  const std::string led = " alt='A3:Living Room Television'";
  auto image_of_a3 = [&](const std::string& page) {
    const size_t at = page.find(led);
    const size_t src = page.rfind("src='", at);
    return at == std::string::npos || src == std::string::npos ? std::string() : page.substr(src, at - src);
  };
  for (const char* command : {"on", "off", "on"}) {
    SCOPED_TRACE(command);
    core->RunOnApartment([&] { core->ExecX10("A3", command, 0); });
    const Answer a = Request("xx");
    EXPECT_EQ(a.log, std::vector<std::string>{});
    EXPECT_EQ(a.page, Request("xx", "127.0.0.1", true).page);
    EXPECT_EQ(Request("xx").page, a.page);
  }
  EXPECT_NE(image_of_a3(Request("xx").page), image_of_a3(before));
}

// The page after the header, kept: what only one request shows (a Save's
// notice) shows on that page alone, and a change of what the rest of the
// page is drawn from (the client's level, the settings, the Rebuild flag)
// shows at the next full screen, each as the whole road draws it.
TEST_F(KeptChromeTest, TheKeptRestOfThePageFollowsItsInputs) {
  const std::string refused = "The settings were not stored: Refresh must be a whole number";
  const std::string look_only = "This client may only look";
  struct Case {
    const char* change;
    std::function<void(KeptChromeTest&)> make;
    std::function<Answer(KeptChromeTest&)> request;
    const char* shown;  // on the page after the change; nullptr: nothing to look for
  } cases[] = {
      {"a Save refused", [](KeptChromeTest&) {},
       [](KeptChromeTest& t) {
         return t.Request("", "127.0.0.1", false, std::nullopt,
                          "Compatibility=0&ShowInMenu=1&Server=127.0.0.1&Background=black&Refresh=0&Save=Save+Setup");
       },
       "The settings were not stored"},
      {"a client at level 0 beside one at level 10", [](KeptChromeTest&) {},
       [](KeptChromeTest& t) { return t.Request("xx", "127.0.0.2"); }, "This client may only look"},
      {"the client at level 0",
       [](KeptChromeTest& t) { t.Sql("UPDATE MenuUsers SET SecureLevel = 0 WHERE SecID = '127.0.0.1'"); },
       [](KeptChromeTest& t) { return t.Request("xx"); }, "This client may only look"},
      {"the client at level 10 again",
       [](KeptChromeTest& t) { t.Sql("UPDATE MenuUsers SET SecureLevel = 10 WHERE SecID = '127.0.0.1'"); },
       [](KeptChromeTest& t) { return t.Request("xx"); }, nullptr},
      {"Refresh edited", [](KeptChromeTest& t) { t.SetIn("Corvane.ini", "Refresh", "7"); },
       [](KeptChromeTest& t) { return t.Request("xx"); }, "name='Refresh' value ='7'"},
      {"the host's device list changed",
       [](KeptChromeTest& t) { t.core->RunOnApartment([&] { t.state.settings.PropertiesRefreshNeeded = true; }); },
       [](KeptChromeTest& t) { return t.Request("xx"); }, "value ='Rebuild Grid'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_TRUE(WarmHeader());
    const std::string before = Request("xx").page;
    c.make(*this);
    const Answer changed = c.request(*this);
    if (c.shown) {
      EXPECT_TRUE(Has(changed.page, c.shown));
      EXPECT_FALSE(Has(before, c.shown));
    }
    // The next full screens: as the whole road draws them, the notice of
    // a refused Save gone.
    const Answer next = Request("xx");
    EXPECT_EQ(next.page, Request("xx", "127.0.0.1", true).page);
    EXPECT_EQ(Request("xx").page, next.page);
    EXPECT_FALSE(Has(next.page, refused));
    if (std::string(c.change) != "the client at level 0") EXPECT_FALSE(Has(next.page, look_only));
    EXPECT_EQ(next.log, std::vector<std::string>{});
  }
}

// A file read that fails, its file touched: the system's watch shows the
// change, and the read fails from then on.
class FailingRead : public testing::LayeredPlatform {
 public:
  explicit FailingRead(std::string path) : path_(std::move(path)) {}
  std::string ReadAllText(const std::string& path) override {
    if (path == path_) throw automation::Error(automation::err::kPermissionDenied);
    return testing::LayeredPlatform::ReadAllText(path);
  }
  platform::FileStamp Stat(const std::string& path) override {
    platform::FileStamp stamp = testing::LayeredPlatform::Stat(path);
    if (path == path_) stamp.marked = false;  // no kept text stands for it
    return stamp;
  }

 private:
  std::string path_;
};

// A failing input of the header: every full screen builds it whole and logs
// the failure; mended, the header is kept again.
TEST_F(KeptChromeTest, AFailingHeaderInputIsLoggedAtEveryRequest) {
  std::unique_ptr<FailingRead> failing;
  struct Case {
    const char* input;
    std::function<void(KeptChromeTest&, std::unique_ptr<FailingRead>&)> fail;
    std::function<void(KeptChromeTest&, std::unique_ptr<FailingRead>&)> mend;
    const char* logged;  // the start of an entry each request writes
  } cases[] = {
      {"WeatherData.ini unreadable (a folder of that name)",
       [](KeptChromeTest& t, auto&) {
         fs::rename(t.site.path() / "config" / "WeatherData.ini", t.site.path() / "config" / "WeatherData.kept");
         fs::create_directory(t.site.path() / "config" / "WeatherData.ini");
       },
       [](KeptChromeTest& t, auto&) {
         fs::remove(t.site.path() / "config" / "WeatherData.ini");
         fs::rename(t.site.path() / "config" / "WeatherData.kept", t.site.path() / "config" / "WeatherData.ini");
       },
       "Corvane  CustomHeader Line 2160 "},
      {"the menu preferences' table dropped by another connection",
       [](KeptChromeTest& t, auto&) { t.Sql("ALTER TABLE MenuPOPPref RENAME TO MenuPOPPrefKept"); },
       [](KeptChromeTest& t, auto&) { t.Sql("ALTER TABLE MenuPOPPrefKept RENAME TO MenuPOPPref"); },
       "Corvane ssmItems Line 10 "},
      {"html/head.htm unreadable",
       [](KeptChromeTest& t, std::unique_ptr<FailingRead>& f) {
         f = std::make_unique<FailingRead>(t.Html("head.htm").string());
         fs::last_write_time(t.Html("head.htm"), fs::file_time_type::clock::now());
       },
       [](KeptChromeTest& t, std::unique_ptr<FailingRead>& f) {
         f.reset();
         fs::last_write_time(t.Html("head.htm"), fs::file_time_type::clock::now());
       },
       "Corvane FileContents Line 70 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_TRUE(WarmHeader());
    c.fail(*this, failing);
    for (int request = 0; request < 3; ++request) {
      const Answer a = Request("xx");
      EXPECT_FALSE(a.header_kept);
      bool found = false;
      for (const std::string& line : a.log) found = found || line.rfind(c.logged, 0) == 0;
      EXPECT_TRUE(found) << ::testing::PrintToString(a.log);
      // The plug-in's entries as the whole road writes them (the host says
      // once that it cannot read a file).
      auto own = [](std::vector<std::string> log) {
        std::erase_if(log, [](const std::string& line) { return line.rfind("Corvane ", 0) != 0; });
        return log;
      };
      EXPECT_EQ(own(a.log), own(Request("xx", "127.0.0.1", true).log));
    }
    c.mend(*this, failing);
    EXPECT_TRUE(WarmHeader());
    EXPECT_EQ(Request("xx").log, std::vector<std::string>{});
  }
}

// Random edits and requests: each request's page and log entries are those
// of the same request run again on the whole road (start, header and form).
TEST_F(KeptChromeTest, RandomEditsAndRequestsMatchTheWholeRoad) {
  std::mt19937 random(20261218);
  const char* const addresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  const char* const levels[] = {"0", "3", "10"};
  const char* const securities[] = {"ENHANCED", "NONE", "ENHANCED"};
  int kept = 0;
  const char* const texts[] = {"Pages", "Rooms", "Yard"};
  int header_kept = 0;
  for (int step = 0; step < 200; ++step) {
    switch (random() % 30) {
      case 0: Sql(std::string("UPDATE MenuUsers SET SecureLevel = ") + levels[random() % 3] + " WHERE SecID = '127.0.0.1'"); break;
      case 1: Setting("usesecurity", securities[random() % 3]); break;
      case 2: clock.Set(automation::Date{45353.5 + static_cast<double>(random() % 3) / 86400}); break;
      case 3: Setting("useslideinmenu", random() % 2 ? "Yes" : "No"); break;
      case 4: Sql(std::string("UPDATE MenuPOP SET MenuText = '") + texts[random() % 3] + "' WHERE MenuID = 0"); break;
      case 5: SetIn("includes.ini", "logoShowDate", random() % 2 ? "1" : ""); break;
      case 6: SetIn("WeatherData.ini", "Temp", std::to_string(40 + random() % 3)); break;
      case 7: WriteFile(Html("head.htm"), "<p>head " + std::to_string(random() % 3) + "</p>"); break;
      case 8: clock.Set(automation::Date{45353.5 + static_cast<double>(random() % 3) / 1440}); break;
      case 9: SetIn("Corvane.ini", "Refresh", std::to_string(3 + random() % 3)); break;
      case 10:
      case 11: {
        const char* const codes[] = {"A1", "A2", "A3"};
        const std::string code = codes[random() % 3];
        const char* command = random() % 2 ? "on" : "off";
        core->RunOnApartment([&] { core->ExecX10(code, command, 0); });
        break;
      }
      case 12:  // the host's device list changed, or a Rebuild cleared it
        core->RunOnApartment([&] { state.settings.PropertiesRefreshNeeded = random() % 2 == 0; });
        break;
      default: break;  // a request with nothing changed
    }
    const std::string action = random() % 2 ? "x" : "xx";
    const char* address = addresses[random() % 3];
    const Answer road = Request(action, address);
    const Answer whole = Request(action, address, true, road.cursor);
    kept += road.kept;
    header_kept += road.header_kept;
    EXPECT_EQ(road.page, whole.page) << "step " << step;
    EXPECT_EQ(road.log, whole.log) << "step " << step;
  }
  EXPECT_GT(kept, 20);  // the kept start was used, not only the whole one
  EXPECT_GT(header_kept, 15);  // and the kept header
}

}  // namespace
}  // namespace corvane
