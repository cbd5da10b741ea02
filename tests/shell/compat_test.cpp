// "Compatibility" on, through DeviceGridAsp: the order of the script calls
// (against a recording script control), then the demo site's own include
// scripts in the real script engine over a copy of the demo site with its
// menu database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform/platform_test_util.h"
#include "script/script_control.h"
#include "shell/settings.h"
#include "shell/web.h"
#include "support/fake_host.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using automation::Args;
using automation::CallKind;
using automation::EqualsNoCase;
using automation::MakeRef;
using automation::Object;
using testing::FakeDevice;
using testing::LogEntry;
using testing::MakeRequest;
using testing::MakeResponse;

// A script control that notes the members it is asked for, answers Run
// with an empty text (and True for startheaderasp), and counts how often it
// was made.
class RecordingControl : public Object {
 public:
  // Records the name in the caller's own spelling, so the expected lists also pin how the plug-in
  // writes each member. Only Run and AddObject get their first argument appended, as in "Run
  // setObjects"; both must be called with at least one argument, since args[0] is read unchecked.
  // The arguments of other members, such as Timeout, are not recorded.
  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    std::string call(name);
    if (EqualsNoCase(name, "Run") || EqualsNoCase(name, "AddObject")) call += " " + args[0].ToString();
    calls.push_back(call);
    // This must come before the general Run answer below, which would otherwise give an empty text
    // here too. The first order test expects TouchScreenClient to be set after a page on which
    // this Run answered True.
    if (EqualsNoCase(name, "Run") && EqualsNoCase(args[0].ToString(), "startheaderasp")) return Variant(true);
    if (EqualsNoCase(name, "Run")) return Variant("");
    return {};
  }
  std::vector<std::string> calls;
};

std::vector<FakeDevice> Devices() {
  return {FakeDevice{"A", "1", "Kitchen", "Lamp", false, Variant(int32_t{3})},
          FakeDevice{"A", "2", "Hall", "Light", false, Variant(int32_t{2})}};
}

class ScriptOrderTest : public ::testing::Test {
 protected:
  // InitHW runs last, when the INI value and the host object are in place; the first test asserts
  // that UseExternalIncludes is on as a result.
  void SetUp() override {
    // The factory captures this fixture, so it must not outlive the test; TearDown replaces it.
    platform::RegisterObjectClass(script::kScriptControlClass, [this] {
      ++made;
      control = MakeRef<RecordingControl>();
      // The fixture keeps its own reference, so the calls can still be read after the plug-in has
      // been given the control.
      return Ref<Object>(control);
    });
    host.devices = Devices();
    host.app_path = "/nonexistent-site";
    host.SetIni("Corvane.ini", "General", "Compatibility", "1");
    st.host.hs = host.hs();
    st.host.HostV2 = true;
    InitHW(st, 0);
    // Lowered by hand so that the first request starts without a pending redraw: the lists
    // expected for "x" hold no CustomHeader or FormatCell run.
    st.settings.FullRedrawNeeded = false;
  }
  // Puts the real script control back under the same class name, for whatever test runs next in
  // this process.
  void TearDown() override { script::RegisterScriptControl(); }

  // Gives the script calls of one request. The control is made while the first page is being
  // answered, so there is nothing to clear before that, and the first list also holds the set-up
  // calls. If no control was ever made the list is empty.
  std::vector<std::string> Page(const std::string& action) {
    control ? control->calls.clear() : void();
    DeviceGridAsp(st, MakeRequest({{"ClientAction", action}}), MakeResponse());
    return control ? control->calls : std::vector<std::string>{};
  }

  testing::FakeHost host;
  // Declared after the host and so destroyed before it, which lets the state drop its host object
  // while the host still exists.
  PluginState st;
  Ref<RecordingControl> control;
  int made = 0;
};

TEST_F(ScriptOrderTest, TheFirstPageLoadsTheScriptsLaterPagesOnlyRunThem) {
  ASSERT_TRUE(st.settings.UseExternalIncludes);
  // The include files are missing here: nothing is added but the prelude.
  EXPECT_EQ(Page("x"), (std::vector<std::string>{"Language", "AllowUI", "AddObject hs", "Timeout", "AddCode",
                                                 "Run setObjects", "Run startmiscfunctionsasp", "Run SecurityCheck",
                                                 "Run startheaderasp"}));
  EXPECT_TRUE(st.script.ScriptHostReady);
  EXPECT_TRUE(st.chrome.TouchScreenClient);
  // The set-up calls and startmiscfunctionsasp are gone, while setObjects is run again for the new
  // request and response.
  EXPECT_EQ(Page("x"), (std::vector<std::string>{"Run setObjects", "Run SecurityCheck", "Run startheaderasp"}));
  std::vector<std::string> screen = Page("xx");
  // Must stop the test on failure, because begin() + 5 below would run past the end of a shorter
  // list. Calls after the fifth are left unchecked.
  ASSERT_GE(screen.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 5),
            (std::vector<std::string>{"Run setObjects", "Run SecurityCheck", "Run startheaderasp", "Run CustomHeader",
                                      "Run FormatCell"}));
  // One control served all three requests.
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(ScriptOrderTest, SwitchingOffAndOnKeepsTheLoadedScriptHost) {
  Page("x");
  st.settings.UseExternalIncludes = false;
  // The control from the first page still exists, so an empty list means that no script call was
  // made, not that there was nothing to ask.
  EXPECT_EQ(Page("x"), std::vector<std::string>{});
  st.settings.UseExternalIncludes = true;
  // Had the scripts been loaded afresh, the list would begin with Language and the other set-up
  // calls, and made would be 2.
  EXPECT_EQ(Page("x"), (std::vector<std::string>{"Run setObjects", "Run SecurityCheck", "Run startheaderasp"}));
  EXPECT_EQ(made, 1);
}

using platform::testing::ReadFile;

// The demo site copied, its menu database made from its SQL script, and a
// host whose settings are those of the demo's INI files that the scripts
// read.
class DemoScriptsTest : public ::testing::Test {
 protected:
  // The steps depend on each other: the menu database is built from the SQL script inside the
  // copied site, its path then goes into the settings, and InitHW runs once everything is in
  // place. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    script::RegisterScriptControl();
    // Tests rewrite header.asp, add an include and let the scripts write to the database, so they
    // work on a copy and leave the source tree as it is.
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", site.path(), fs::copy_options::recursive);
    db = (site.path() / "config" / "menus.db").string();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, ReadFile(site.path() / "config" / "menus.sql").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    host.devices = Devices();
    host.app_path = site.path().string();
    host.SetIni("Corvane.ini", "General", "Compatibility", "1");
    host.SetIni("Corvane.ini", "General", "Background", "black");
    // In seconds: the poll test expects this 3 to come out as a setTimeout of 3000 milliseconds.
    host.SetIni("Corvane.ini", "General", "Refresh", "3");
    host.SetIni("web_settings.ini", "Settings", "dbpath", "Data Source=" + db);
    host.SetIni("web_settings.ini", "Settings", "usesecurity", "ENHANCED");
    host.SetIni("web_settings.ini", "Settings", "rowstyle", "Link");
    host.SetIni("web_settings.ini", "Settings", "useslideinmenu", "Yes");
    host.SetIni("includes.ini", "header.asp", "usePageScroll", "1");
    host.SetIni("settings.ini", "Settings", "gWebPageTitle", "Maple Street");
    host.SetIni("WeatherData.ini", "WeatherCom_CurrentData", "Temp", "54");
    host.SetIni("WeatherData.ini", "WeatherCom_CurrentData", "Report_City", "Boston, MA");
    st.host.hs = host.hs();
    st.host.HostV2 = true;
    InitHW(st, 0);
  }

  // The default address is that of a user in the menu database, shown on the page as Owner.
  // PATH_INFO equals the link of the Device Grid entry, the one marked with a star in the expected
  // menu row.
  std::string Page(const std::string& action, const std::string& address = "127.0.0.1") {
    return DeviceGridAsp(st,
                         MakeRequest({{"ClientAction", action}}, {},
                                     {{"REMOTE_ADDR", address}, {"PATH_INFO", "/Corvane/Corvane.asp"}}),
                         MakeResponse())
        .ToString();
  }

  // Keeps the entries logged under the plug-in's own name, in order; entries of other types do not
  // count as failures.
  std::vector<std::string> Failures() {
    std::vector<std::string> out;
    for (const auto& e : host.log)
      if (e.type == "Corvane") out.push_back(e.text);
    return out;
  }

  platform::testing::TempFolder site;
  std::string db;
  testing::FakeHost host;
  // Declared last and so destroyed first, before the host and the site folder that it works with.
  PluginState st;
};

bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

TEST_F(DemoScriptsTest, TheScriptsMakeHeaderMenuRowAndCells) {
  const std::string page = Page("xx");
  // Checked before the page text, so that a script that failed to load or run shows its logged
  // message first.
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  EXPECT_TRUE(Has(page, "<html><head><title>Maple Street - <font color='gray'>Device Status and Control</font></title>"
                        "<link rel=\"stylesheet\" type=\"text/css\" href=\"/Corvane/styleNoBody.css\">"));
  EXPECT_TRUE(Has(page, "td.TABLEHEADER,td.tableheader{background-color:#4a3b6b;"));
  EXPECT_TRUE(Has(page, "<body OnLoad='delayedSubmit()' bgcolor='black'>"));
  EXPECT_TRUE(Has(page, "<td nowrap><b>User:</b> Owner</td>"));
  EXPECT_TRUE(Has(page, "<td nowrap><b>Temp:</b> <img border=\"0\" align=\"absmiddle\" alt=\"Temperature is 54 degrees\""));
  EXPECT_TRUE(Has(page, "<div class=\"menurow\"> <a href=\"/\">Home</a> |  <a href=\"/stat\">Devices</a> | * <a "
                        "href=\"/Corvane/Corvane.asp\">Device Grid</a> |  <a href=\"/elog\">Log</a><br>\r\n</div>"));
  EXPECT_TRUE(Has(page, "wcontent[0]=\"<font class='pagescrolltext'>Boston, MA Currently:  Temp: 54&#176;F"));
  EXPECT_TRUE(Has(page, "ssmItems[0]=[\"Pages\",\"\",\"\"];ssmItems[1]=[\"Home\",\"/\",\"\"];"));
  EXPECT_TRUE(Has(page, "<td class=\"TABLEHEADER\" colspan=\"3\" align=\"Center\" >Setup Options</td>"));
  EXPECT_TRUE(Has(page, "<a name=\"pagecontent\"></a>"));
  // The security check noted the client's visit.
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, "SELECT LastSessTime FROM MenuUsers WHERE SecID = '127.0.0.1'", -1, &s, nullptr);
  // Without a row there is no column to look at, so this one has to be fatal.
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_NE(sqlite3_column_type(s, 0), SQLITE_NULL);
  sqlite3_finalize(s);
  sqlite3_close(h);
}

TEST_F(DemoScriptsTest, ATouchScreenClientGetsTheFontCells) {
  // Set after InitHW but before the first page, so the list has to be read while a page is made.
  // The client is its second entry, which a comparison with the whole text would miss.
  host.SetIni("web_settings.ini", "Settings", "touchscreenips", "10.0.0.9,127.0.0.1");
  const std::string page = Page("xx");
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  EXPECT_TRUE(st.chrome.TouchScreenClient);
  // The same heading as in the test above, with the colour and font written into the cell instead
  // of the TABLEHEADER class.
  EXPECT_TRUE(Has(page, "<td bgcolor=\"#4A3B6B\" colspan=\"3\" align=\"Center\" ><font face=\"Verdana, Arial, "
                        "sans-serif\" size=\"2\" color=\"#FFFFFF\"><b>Setup Options</b></font></td>"));
  EXPECT_TRUE(Has(page, "<div align=\"center\"><strong><font color='gray'>Device Status and Control</font></strong></div>"));
}

TEST_F(DemoScriptsTest, AnUnknownClientIsNoneAtLevelZero) {
  const std::string page = Page("xx", "192.0.2.7");
  EXPECT_TRUE(Has(page, "<td nowrap><b>User:</b> None</td>"));
  // Level 0 sees the entries of level 0 only.
  EXPECT_TRUE(Has(page, "<div class=\"menurow\"> <a href=\"/\">Home</a> |  <a href=\"/stat\">Devices</a> | * <a "
                        "href=\"/Corvane/Corvane.asp\">Device Grid</a><br>\r\n</div>"));
}

TEST_F(DemoScriptsTest, PollsRunTheScriptsWithoutLoadingThemAgain) {
  Page("xx");
  // Marks where the poll's own host calls begin, as the first page's calls stay in the list.
  const size_t calls = host.calls.size();
  const std::string poll = Page("x");
  EXPECT_TRUE(Has(poll, "setTimeout('document.hiddenForm.submit()',3000)"));
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  // No file is read again: GetAppPath is asked only while loading.
  EXPECT_EQ(std::count(host.calls.begin() + static_cast<std::ptrdiff_t>(calls), host.calls.end(), "GetAppPath"), 0);
}

TEST_F(DemoScriptsTest, AnIncludeThatLoopsForEverCostsOneLoggedTimeOut) {
  // Must be set before the first page, since that is when the control is made and given its
  // timeout.
  host.SetIni("Brisset.ini", "Corvane", "ScriptTimeout", "200");
  std::ofstream(site.path() / "html" / "includes" / "busy.asp") << "<%\r\nDo While True\r\nLoop\r\n%>\r\n";
  const fs::path header = site.path() / "html" / "includes" / "header.asp";
  // The text has to be read before the next statement truncates the file. That stream is a
  // temporary, closed at the end of its statement, so the new file is complete when the page is
  // asked for.
  const std::string text = ReadFile(header);
  std::ofstream(header, std::ios::trunc) << "<!-- #include file=\"includes/busy.asp\" -->\r\n" << text;
  const std::string page = Page("xx");
  const std::vector<std::string> failures = Failures();
  ASSERT_EQ(failures.size(), 1u) << ::testing::PrintToString(failures);
  // rfind with position 0 can match at the start only, which makes this a test for a prefix.
  EXPECT_EQ(failures[0].rfind("AccumulateHTMLReferences Line 90 ", 0), 0u) << failures[0];
  EXPECT_TRUE(Has(failures[0], "(line 2) in " + (site.path() / "html" / "includes" / "busy.asp").string())) << failures[0];
  // The rest of the scripts were loaded; the page is whole.
  EXPECT_TRUE(Has(page, "<div class=\"menurow\">"));
  // The poll adds no second entry: the include that timed out is not tried again.
  Page("x");
  EXPECT_EQ(Failures().size(), 1u);
}

// A syntax error in header.asp: the header comes from the built-in chrome,
// started as for a page without the scripts, so it draws with the site's
// settings (the title keeps the site's name) and logs nothing of its own;
// the rejected file is named by its path on this system.
TEST_F(DemoScriptsTest, ABrokenHeaderScriptFallsBackToAStartedBuiltInHeader) {
  const fs::path header = site.path() / "html" / "includes" / "header.asp";
  // The If block is never closed, so the script cannot be compiled.
  std::ofstream(header, std::ios::trunc) << "<%\r\nIf True Then\r\n%>\r\n";
  // The first request loads the scripts and the second finds them already loaded; the built-in
  // header must stand in both times. Clearing the log lets each pass judge its own entries.
  for (int request = 0; request < 2; ++request) {
    host.log.clear();
    const std::string page = Page("xx");
    EXPECT_TRUE(Has(page, "<html><head><title>Maple Street - <font color='gray'>Device Status and Control</font>"));
    EXPECT_TRUE(Has(page, "<td nowrap><b>User:</b> Owner</td>"));
    const std::vector<std::string> failures = Failures();
    ASSERT_FALSE(failures.empty());
    for (const std::string& f : failures) EXPECT_EQ(f.find(" CustomHeader Line"), std::string::npos) << f;
    // The load error is expected on the first request only, because the files are not loaded again
    // for the second.
    if (request == 0) {
      EXPECT_EQ(failures[0].rfind("AccumulateHTMLReferences Line 90 ", 0), 0u) << failures[0];
      EXPECT_TRUE(Has(failures[0], " in " + header.string())) << failures[0];
    }
  }
}

}  // namespace
}  // namespace corvane
