// The built-in chrome's start kept between requests, on the reference
// host's own objects over a copy of the demo site (its INI files, its menu
// database): each input of the start edited shows at the next request, each
// failing input logs at every request, and a random run of edits and
// requests gives the same pages and log entries as the whole start would.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  void Setting(const std::string& key, const std::string& value) {
    std::string text = ReadFile(site.path() / "config" / "web_settings.ini");
    const size_t at = text.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    WriteFile(site.path() / "config" / "web_settings.ini", text);
  }

  struct Answer {
    std::string page;
    std::vector<std::string> log;  // the entries the request wrote
    bool kept = false;             // the start came from the kept one
  };
  Answer Request(const std::string& action, const std::string& address = "127.0.0.1", bool whole_start = false) {
    host::Request message{boost::beast::http::verb::get, "/Corvane/Corvane.asp?ClientAction=" + action, 11};
    message.set(boost::beast::http::field::host, "127.0.0.1:8080");
    message.set(boost::beast::http::field::user_agent, "Mozilla/5.0");
    auto request = std::make_shared<host::WebRequest>(message, host::Peer{address, 0, "127.0.0.1", 8080});
    request->TakeMessage(std::move(message));
    Variant req = host::MakeAspRequest(host::AspRequestData{std::move(request), ""});
    Variant response = host::MakeAspResponse(std::make_shared<host::AspResponseState>());
    const size_t logged = core->RecentLog(100000).size();
    Answer a;
    core->RunOnApartment([&] {
      if (whole_start) state.kept_start.reset();
      const void* kept = state.kept_start.get();
      a.page = automation::Call(core->Plugin(), "DeviceGridAsp", req, response).ToString();
      a.kept = kept && state.kept_start.get() == kept;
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

// "Compatibility" on: the scripts' start runs, nothing kept is used.
TEST_F(KeptChromeTest, CompatibilityRunsTheScriptsStart) {
  ASSERT_TRUE(Warm("xx"));
  core->RunOnApartment([&] { state.settings.UseExternalIncludes = true; });
  const Answer scripts = Request("xx");
  EXPECT_TRUE(Has(scripts.page, "<b>User:</b> Owner</td>"));
  EXPECT_EQ(scripts.log, std::vector<std::string>{});
  core->RunOnApartment([&] { state.settings.UseExternalIncludes = false; });
  EXPECT_EQ(Request("xx").page, Request("xx", "127.0.0.1", true).page);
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

// Random edits and requests: each request's page and log entries are those
// of the same request run again with the whole start.
TEST_F(KeptChromeTest, RandomEditsAndRequestsMatchTheWholeStart) {
  std::mt19937 random(20261218);
  const char* const addresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  const char* const levels[] = {"0", "3", "10"};
  const char* const securities[] = {"ENHANCED", "NONE", "ENHANCED"};
  int kept = 0;
  for (int step = 0; step < 120; ++step) {
    switch (random() % 8) {
      case 0: Sql(std::string("UPDATE MenuUsers SET SecureLevel = ") + levels[random() % 3] + " WHERE SecID = '127.0.0.1'"); break;
      case 1: Setting("usesecurity", securities[random() % 3]); break;
      case 2: clock.Set(automation::Date{45353.5 + static_cast<double>(random() % 3) / 86400}); break;
      case 3: Setting("useslideinmenu", random() % 2 ? "Yes" : "No"); break;
      default: break;  // a request with nothing changed
    }
    const std::string action = random() % 2 ? "x" : "xx";
    const char* address = addresses[random() % 3];
    const Answer road = Request(action, address);
    const Answer whole = Request(action, address, true);
    kept += road.kept;
    EXPECT_EQ(road.page, whole.page) << "step " << step;
    EXPECT_EQ(road.log, whole.log) << "step " << step;
  }
  EXPECT_GT(kept, 20);  // the kept start was used, not only the whole one
}

}  // namespace
}  // namespace corvane
