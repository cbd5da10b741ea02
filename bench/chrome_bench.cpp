// The built-in page chrome in ENHANCED mode with a warm SQLite menu database
// and warm settings: its start on every request (web settings, touch-screen
// test, security check with the LastSessTime update), the cost it adds to a
// poll, and the full page header of the device screen.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "automation/dispatch.h"
#include "chrome/custom_header.h"
#include "chrome/security.h"
#include "chrome/web_settings.h"
#include "core/state.h"

namespace {

namespace fs = std::filesystem;
using corvane::PluginState;
using corvane::automation::Args;
using corvane::automation::FunctionObject;
using corvane::automation::MakeRef;
using corvane::automation::Variant;

struct Site {
  Site() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "html" / "javascript");
    fs::create_directories(root / "html" / "includes");
    fs::create_directories(root / "html" / "images");
    auto write = [&](const char* rel, const std::string& text) { std::ofstream(root / rel) << text; };
    write("html/meta.htm", "<meta name=\"m\">");
    write("html/head.htm", "<div>head</div>");
    write("html/links.htm", "<p>links</p>");
    write("html/javascript/clock.js", "<script>clock()</script>");
    write("html/javascript/page_scroll.js", "<script>(******REPLACE_PAGESCROLL******)</script>");
    write("html/includes/ssmitems.txt", "<script>(******REPLACE_SSMPREFS******)(******REPLACE_SSMITEMS******)</script>");
    write("html/images/blank.gif", "GIF89a");
    sqlite3* db = nullptr;
    sqlite3_open((root / "menus.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE MenuUsers (UserID TEXT, SecureLevel INTEGER, SecID TEXT, LastSessTime DATETIME);"
                 "INSERT INTO MenuUsers VALUES ('Owner', 10, '127.0.0.1', NULL);"
                 "CREATE TABLE Menus (MenuID INTEGER, MenuItem TEXT, MenuURL TEXT);"
                 "INSERT INTO Menus VALUES (1, 'Home', '/');"
                 "CREATE TABLE MenuPOP (MenuID INTEGER, MenuText TEXT, MenuURL TEXT, IsHeader INTEGER, IsActive INTEGER,"
                 " UserID TEXT, SortOrder INTEGER);"
                 "INSERT INTO MenuPOP VALUES (0, 'Pages', NULL, 1, 1, 'Owner', 1), (1, NULL, NULL, 0, 1, 'Owner', 2);"
                 "CREATE TABLE MenuPOPPref (UserID TEXT, yoffset INTEGER, xoffset INTEGER, staticyoffset INTEGER,"
                 " slidespeed INTEGER, waittime INTEGER, menuIsStatic INTEGER, menuwidth INTEGER, barlink TEXT,"
                 " bartext TEXT, barwidth INTEGER, mouseovercolor TEXT, mouseoutcolor TEXT, targetwindow TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A site's files are long unchanged: kept texts are trusted only two
    // seconds after a file's last change.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ini["web_settings.ini|Settings|dbpath"] = "Data Source=" + (root / "menus.db").string();
    ini["web_settings.ini|Settings|usesecurity"] = "ENHANCED";
    ini["web_settings.ini|Settings|useslideinmenu"] = "Yes";
    ini["web_settings.ini|Settings|rowstyle"] = "Link";
    ini["web_settings.ini|Settings|logpagehits"] = "0";
    ini["includes.ini|header.asp|usePageScroll"] = "1";
    ini["includes.ini|header.asp|linkslocation"] = "0";
    ini["WeatherData.ini|WeatherCom_CurrentData|Temp"] = "54";
  }
  ~Site() { fs::remove_all(root); }

  // A host whose settings are in memory (as a host with warm INI files).
  Variant Host() {
    auto hs = MakeRef<FunctionObject>("HomeSeer");
    hs->On("GetIniSetting",
           [this](Args a) {
             const std::string file = a.size() == 4 ? a[3].ToString() : "settings.ini";
             auto it = ini.find(file + "|" + a[0].ToString() + "|" + a[1].ToString());
             return it == ini.end() ? a[2] : Variant(it->second);
           })
        .On("saveIniSetting",
            [this](Args a) {
              ini[a[3].ToString() + "|" + a[0].ToString() + "|" + a[1].ToString()] = a[2].ToString();
              return Variant();
            })
        .On("writelog", [](Args) { return Variant(); })
        .On("GetAppPath", [this](Args) { return Variant(root.string()); })
        .Value("Version", "2.5.0.81")
        .Value("sunrise", "6:42 AM")
        .Value("sunset", "5:18 PM");
    return Variant(hs);
  }
  Variant Request() {
    auto vars = MakeRef<FunctionObject>("IRequestDictionary");
    vars->On("", [](Args a) {
      const std::string k = a[0].ToString();
      return k == "REMOTE_ADDR" ? Variant("127.0.0.1") : k == "HTTP_USER_AGENT" ? Variant("Mozilla/5.0") : Variant();
    });
    auto r = MakeRef<FunctionObject>("IRequest");
    Variant dict(vars);
    r->On("ServerVariables", [dict](Args a) {
      return corvane::automation::Invoke(dict, "", corvane::automation::CallKind::MethodOrGet, a);
    });
    return Variant(r);
  }

  fs::path root;
  std::map<std::string, std::string> ini;
};

// What every built-in request runs before the grid: the part of a poll's
// cost that the chrome adds.
void BM_ChromeStartEnhanced(benchmark::State& state) {
  Site site;
  PluginState st;
  st.host.hs = site.Host();
  const Variant request = site.Request();
  for (auto _ : state) {
    corvane::RequestContext req(request, Variant());  // each request reads its facts afresh
    corvane::chrome::XStartMiscFunctionsASP(st);
    corvane::chrome::XSecurityCheck(st, req);
    benchmark::DoNotOptimize(corvane::chrome::xStartHeaderASP(st, req));
  }
  if (st.chrome.CurrentUser != "Owner") state.SkipWithError("the security check did not find the client");
}
BENCHMARK(BM_ChromeStartEnhanced);

// The page header of the device screen with the whole chrome (slide-in
// menu, logo bar, ticker, links file).
void BM_ChromeHeaderEnhanced(benchmark::State& state) {
  Site site;
  PluginState st;
  st.host.hs = site.Host();
  const Variant request = site.Request();
  corvane::RequestContext first(request, Variant());
  corvane::chrome::XStartMiscFunctionsASP(st);
  corvane::chrome::XSecurityCheck(st, first);
  st.chrome.TouchScreenClient = corvane::chrome::xStartHeaderASP(st, first);
  size_t bytes = 0;
  for (auto _ : state) {
    corvane::RequestContext req(request, Variant());
    Variant arg("<font color='gray'>Device Status and Control</font>,,OnLoad='delayedSubmit()' bgcolor='black',,nostyle");
    bytes = corvane::chrome::CustomHeader(st, req, arg).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ChromeHeaderEnhanced);

}  // namespace
