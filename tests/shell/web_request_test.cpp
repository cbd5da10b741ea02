// The device page's request entry: the frameset, saving and rebuilding from
// the setup form, the road through the chrome to the grid, and the menu.
#include "shell/web.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "automation/dispatch.h"
#include "shell/listener.h"
#include "shell/settings.h"
#include "platform/create_object.h"
#include "script/script_control.h"
#include "support/grid_world.h"
#include "support/pages.h"
#include "util/fast_string.h"

namespace corvane {
namespace {

using automation::Args;
using automation::FunctionObject;
using automation::MakeRef;
using testing::Dev;
using testing::GridWorld;
using testing::LogEntry;
using testing::MakeRequest;
using testing::MakeResponse;
using testing::pages::GridUpdate;
using testing::pages::kLedBlue;
using testing::pages::kLedGreen;
using testing::pages::kLedRed;
using Exec = std::tuple<std::string, std::string, int16_t>;
using Fields = std::map<std::string, std::string>;

const std::string kFrameset =
    "<html><head><title>Haldric</title></head><frameset frameborder=\"no\" border=\"0\" rows = \"0,0,*\">"
    "<frame name = 'hidden' scrolling = 'no' marginheight = 0>"
    "<frame name = 'poll'   scrolling = 'no' marginheight = 0>"
    "<frame name = 'visible'  src='\\Corvane\\Corvane.asp?ClientAction=xx'  scrolling = 'auto' marginheight = 0>"
    "</frameset></html>";

class WebRequestTest : public ::testing::Test {
 protected:
  // Started as InitIO starts the plug-in, and the first full screen drawn.
  WebRequestTest() : w({Dev("A", "1", "Hall", "Lamp", 3), Dev("A", "2", "Den", "Fan", 2, true)}) {
    w.host.SetIni("Corvane.ini", "General", "Refresh", "7");
    InitHW(w.st, 0);
    w.st.settings.FullRedrawNeeded = false;
    w.host.calls.clear();
  }

  std::string Request(Fields query, Fields form = {}) {
    Variant page = DeviceGridAsp(w.st, MakeRequest(std::move(query), std::move(form)), MakeResponse());
    EXPECT_TRUE(page.IsString());
    EXPECT_FALSE(w.st.request.PageBuffer);
    return page.ToString();
  }

  // The screen of the two devices as started, with Refresh 7.
  static testing::pages::Screen Started() {
    testing::pages::Screen s;
    s.units = {"1", "2"};
    s.rows = {{"A", {{"A1:Hall Lamp", kLedRed}, {"A2:Den Fan", kLedGreen}}}};
    s.delay = "7000";
    s.refresh = "7";
    s.seen = "1";  // the start's InitHW took change number 1
    return s;
  }
  static std::string Screen() { return testing::pages::ScreenPage(Started()); }
  // A poll's answer (every 7 seconds) and a click's (no timers).
  static std::string Poll(const std::string& command) { return GridUpdate(command, "7000", "14000", "y"); }
  static std::string ClickAnswer(const std::string& command) { return GridUpdate(command, "", "", "x"); }

  GridWorld w;
};

TEST_F(WebRequestTest, FirstRequestGetsTheFramesetOnly) {
  EXPECT_EQ(Request({}), kFrameset);
  EXPECT_TRUE(w.host.calls.empty());  // no chrome, no grid
  EXPECT_TRUE(w.host.log.empty());
  // An empty ClientAction is the same.
  EXPECT_EQ(Request({{"ClientAction", ""}}), kFrameset);
}

TEST_F(WebRequestTest, PendingConfigurationChangeRebuildsBeforeTheFrameset) {
  w.st.settings.PropertiesRefreshNeeded = true;
  w.host.devices.push_back(Dev("B", "4", "Yard", "Pump"));
  EXPECT_EQ(Request({}), kFrameset);
  EXPECT_FALSE(w.st.settings.PropertiesRefreshNeeded);
  EXPECT_TRUE(w.st.settings.FullRedrawNeeded);
  EXPECT_TRUE(grid::FindCell(w.st.grid, "B", "4"));
}

TEST_F(WebRequestTest, FullScreen) {
  const std::string page = Request({{"ClientAction", "xx"}});
  EXPECT_EQ(page, Screen());
  EXPECT_NE(page.find("<img name='I0' border='0' src='/Corvane/led-red.gif' alt='A1:Hall Lamp'>"), std::string::npos);
  EXPECT_NE(page.find("<img name='I1' border='0' src='/Corvane/led-green.gif' alt='A2:Den Fan'>"), std::string::npos);
  EXPECT_NE(page.find("setTimeout(\"document.poll.submit()\",7000);"), std::string::npos);
  EXPECT_EQ(page.rfind("</BODY></HTML>"), page.size() - 14);
  EXPECT_TRUE(w.host.exec.empty());
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(WebRequestTest, RequestsOneAfterAnotherReuseThePageBuffer) {
  EXPECT_EQ(Request({{"ClientAction", "xx"}}), Screen());
  ASSERT_TRUE(w.st.request.SparePage);
  const util::FastString* kept = w.st.request.SparePage.get();
  const char* storage = kept->View().data();
  EXPECT_EQ(kept->Length(), 0u);
  // The frameset needs no page buffer; the next screen is drawn into the same one.
  EXPECT_EQ(Request({}), kFrameset);
  EXPECT_EQ(Request({{"ClientAction", "xx"}}), Screen());
  EXPECT_EQ(w.st.request.SparePage.get(), kept);
  EXPECT_EQ(kept->View().data(), storage);
}

TEST_F(WebRequestTest, PollCarriesTheQueuedChanges) {
  w.Queue("2", "A", Variant(int32_t{3}));
  EXPECT_EQ(Request({{"ClientAction", "x"}}),
            Poll("Frame.name=visible|Form.name=status|I1.src=/Corvane/led-red.gif|"));
  EXPECT_EQ(Request({{"ClientAction", "y"}}), Poll(""));
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(WebRequestTest, ClickSwitchesAndAnswersWithTheReportedChange) {
  LoadListener(w.st);
  w.host.on_exec = [](testing::FakeHost& host, const std::string& device, const std::string&, int16_t level) {
    host.RaiseStatusChange(device.substr(1), device.substr(0, 1), level == 50 ? 4 : level == 0 ? 3 : 2);
  };
  EXPECT_EQ(Request({{"ClientAction", "A1:Hall Lamp"}}),
            ClickAnswer("Frame.name=visible|Form.name=status|I0.src=/Corvane/led-green.gif|"));
  EXPECT_EQ(Request({{"ClientAction", "A2:Den Fan"}}),
            ClickAnswer("Frame.name=visible|Form.name=status|I1.src=/Corvane/led-red.gif|"));
  EXPECT_EQ(Request({{"ClientAction", "A2:Den Fan"}}),
            ClickAnswer("Frame.name=visible|Form.name=status|I1.src=/Corvane/led-yellow.gif|"));
  EXPECT_EQ(w.host.exec, (std::vector<Exec>{{"A1", "on", 100}, {"A2", "off", 0}, {"A2", "dim", 50}}));
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(WebRequestTest, AfterInitHWTheNextRequestIsAFullScreen) {
  InitHW(w.st, 0);
  testing::pages::Screen expected = Started();
  expected.seen = "2";  // the second rebuild's number
  EXPECT_EQ(Request({{"ClientAction", "y"}}), testing::pages::ScreenPage(expected));
  EXPECT_EQ(Request({{"ClientAction", "y"}}), Poll(""));
}

struct SaveCase {
  const char* name;
  Fields form;
  std::map<std::string, std::string> stored;
  const char* delay;   // the poll delay of the new Refresh
  const char* server;  // the server as the form shows it
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveTest : public WebRequestTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, StoresTheFiveSettingsAndAnswersTheFullScreen) {
  const SaveCase& c = GetParam();
  const std::string page = Request({{"ClientAction", "y"}}, c.form);
  for (const auto& [key, value] : c.stored) EXPECT_EQ(w.host.Ini("Corvane.ini", "General", key), value) << key;
  // Loaded again: the new values are in memory.
  EXPECT_EQ(w.st.settings.BackgroundColor, c.stored.at("Background"));
  testing::pages::Screen expected = Started();
  expected.compatibility = c.stored.at("Compatibility") == "1";
  expected.show_in_menu = c.stored.at("ShowInMenu") == "1";
  expected.server = c.server;
  expected.background = expected.bgcolor = c.stored.at("Background");
  expected.refresh = c.stored.at("Refresh");
  expected.delay = c.delay;
  EXPECT_EQ(page, testing::pages::ScreenPage(expected));
  // Saving does not rebuild the table.
  for (const auto& call : w.host.calls) EXPECT_NE(call, "GetDeviceEnumerator");
}

INSTANTIATE_TEST_SUITE_P(
    Posts, SaveTest,
    ::testing::ValuesIn(std::vector<SaveCase>{
        SaveCase{"Unchecked",
                 {{"Save", "Save Setup"}, {"Server", "10.0.0.5"}, {"Background", "navy"}, {"Refresh", "5"}},
                 {{"Compatibility", "0"}, {"ShowInMenu", "0"}, {"Server", "10.0.0.5"}, {"Background", "navy"},
                  {"Refresh", "5"}},
                 "5000",
                 "10.0.0.5"},
        SaveCase{"Checked",
                 {{"Save", "Save Setup"},
                  {"Compatibility", "1"},
                  {"ShowInMenu", "on"},
                  {"Server", " \"my host\" "},
                  {"Background", "#102030"},
                  {"Refresh", "0002"}},
                 {{"Compatibility", "1"}, {"ShowInMenu", "1"}, {"Server", " \"my host\" "},
                  {"Background", "#102030"}, {"Refresh", "0002"}},
                 "2000",
                 " my host "},
        SaveCase{"EmptyFieldsStoredEmpty",
                 {{"Save", "x"}, {"Server", ""}, {"Background", ""}, {"Refresh", "3"}},
                 {{"Compatibility", "0"}, {"ShowInMenu", "0"}, {"Server", ""}, {"Background", ""},
                  {"Refresh", "3"}},
                 "3000",
                 ""},
        SaveCase{"SaveAndRebuildOnlySaves",
                 {{"Save", "Save Setup"}, {"Rebuild", "Rebuild Grid"}, {"ShowInMenu", "1"}, {"Background", "red"},
                  {"Refresh", "10"}},
                 {{"Compatibility", "0"}, {"ShowInMenu", "1"}, {"Server", ""}, {"Background", "red"},
                  {"Refresh", "10"}},
                 "10000",
                 ""}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WebRequestTest, SaveThenLoadSettings) {
  Request({}, {{"Save", "1"}, {"Server", "\"box\""}, {"Refresh", "2"}, {"Background", "teal"}});
  EXPECT_EQ(w.st.settings.WebServerUrl, "http://box:80");
  EXPECT_EQ(w.st.settings.RefreshSeconds, 2);
  EXPECT_FALSE(w.st.settings.UseExternalIncludes);
}

// A Refresh that is no whole number of seconds from 1 to 3600 would make
// every later page fail or stop polling: the Save stores nothing, and the
// answer says why.
TEST_F(WebRequestTest, SaveRefusesARefreshThatIsNoWholeNumberOfSeconds) {
  for (const char* refresh : {"soon", "", "0", "3601", "2147483647", "2.5", "-5", " 5", "1e3"}) {
    SCOPED_TRACE(std::string("Refresh '") + refresh + "'");
    w.host.log.clear();
    const std::string page =
        Request({}, {{"Save", "1"}, {"ShowInMenu", "1"}, {"Background", "teal"}, {"Refresh", refresh}});
    EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), "7");
    EXPECT_FALSE(w.host.Ini("Corvane.ini", "General", "Background"));
    EXPECT_FALSE(w.host.Ini("Corvane.ini", "General", "ShowInMenu"));
    EXPECT_TRUE(w.host.log.empty());
    EXPECT_EQ(w.st.settings.RefreshSeconds, 7);
    EXPECT_NE(page.find("<tr><td class=\"TABLEHEADER\" colspan=\"3\" align=\"Center\" >Setup Options</td></tr><tr><td "
                        "class=\"TABLEROWODD\" colspan=\"3\" align=\"Center\" >The settings were not stored: Refresh "
                        "must be a whole number of seconds from 1 to 3600.</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("name='Refresh' value ='7'>"), std::string::npos);  // the stored value
  }
  // The range's ends are stored.
  for (const char* refresh : {"1", "3600"}) {
    const std::string page = Request({}, {{"Save", "1"}, {"Refresh", refresh}});
    EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), refresh);
    EXPECT_EQ(page.find("The settings were not stored"), std::string::npos);
  }
  EXPECT_EQ(w.st.settings.RefreshSeconds, 3600);
}

// The host cannot store the settings: each failed save is logged and the
// answer says that the settings could not be stored; the next page does not.
TEST_F(WebRequestTest, SaveThatCannotBeStoredSaysSoOnThePage) {
  w.host.failing.insert("saveinisetting");
  const std::string page =
      Request({}, {{"Save", "Save Setup"}, {"ShowInMenu", "1"}, {"Background", "navy"}, {"Refresh", "5"}});
  testing::pages::Screen expected = Started();
  expected.save_failed = true;
  EXPECT_EQ(page, testing::pages::ScreenPage(expected));
  // The request entry's own entries (the chrome's header cannot store its
  // defaults on this host either and logs that under its own label).
  auto request_log = [&] {
    std::vector<LogEntry> lines;
    for (const LogEntry& e : w.host.log)
      if (e.text.rfind("DeviceGridASP", 0) == 0) lines.push_back(e);
    return lines;
  };
  EXPECT_EQ(request_log(), (std::vector<LogEntry>{{"Corvane", "DeviceGridASP Line 30 Fake host failure in saveIniSetting"},
                                               {"Corvane", "DeviceGridASP Line 40 Fake host failure in saveIniSetting"},
                                               {"Corvane", "DeviceGridASP Line 50 Fake host failure in saveIniSetting"},
                                               {"Corvane", "DeviceGridASP Line 60 Fake host failure in saveIniSetting"},
                                               {"Corvane", "DeviceGridASP Line 70 Fake host failure in saveIniSetting"}}));
  EXPECT_EQ(Request({{"ClientAction", "xx"}}), Screen());

  // One setting that cannot be stored is enough.
  auto hs = dynamic_cast<automation::FunctionObject*>(w.host.hs().AsObject().get());
  ASSERT_NE(hs, nullptr);
  hs->On("saveIniSetting", [this](Args a) -> Variant {
    if (a[1].ToString() == "Refresh") throw automation::Error(75, "Path/File access error");
    w.host.SetIni(a[3].ToString(), a[0].ToString(), a[1].ToString(), a[2].ToString());
    return Variant();
  });
  w.host.log.clear();
  const std::string partly = Request({}, {{"Save", "Save Setup"}, {"ShowInMenu", "1"}, {"Refresh", "7"}});
  expected.background = expected.bgcolor = "";  // stored empty, as posted
  expected.server = "";
  EXPECT_EQ(partly, testing::pages::ScreenPage(expected));
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "DeviceGridASP Line 70 Path/File access error"}}));
  EXPECT_EQ(request_log(), w.host.log);
}

TEST_F(WebRequestTest, RebuildRunsInitHWAndAnswersTheFullScreen) {
  w.host.devices.push_back(Dev("B", "4", "Yard", "Pump"));
  w.st.settings.PropertiesRefreshNeeded = true;
  w.Queue("1", "A", Variant(int32_t{2}));
  const std::string page = Request({}, {{"Rebuild", "Rebuild Grid"}});
  EXPECT_FALSE(w.st.settings.PropertiesRefreshNeeded);
  EXPECT_FALSE(w.st.settings.FullRedrawNeeded);
  EXPECT_EQ(w.st.changeLog.entries()->Count(), 0);  // dropped by the rebuild
  EXPECT_TRUE(grid::FindCell(w.st.grid, "B", "4"));
  testing::pages::Screen expected = Started();
  expected.units = {"1", "2", "4"};
  expected.rows = {{"A", {{"A1:Hall Lamp", kLedRed}, {"A2:Den Fan", kLedGreen}, {"A4", kLedBlue}}},
                   {"B", {{"B1", kLedBlue}, {"B2", kLedBlue}, {"B4:Yard Pump", kLedRed}}}};
  expected.seen = "3";  // after change 2, dropped, the rebuild took number 3
  EXPECT_EQ(page, testing::pages::ScreenPage(expected));
  EXPECT_FALSE(w.host.Ini("Corvane.ini", "General", "Compatibility"));  // nothing saved
}

TEST_F(WebRequestTest, OlderHostReadsTheQueryAndFormDirectly) {
  w.st.host.HostV2 = false;
  EXPECT_EQ(Request({{"ClientAction", "x"}}), Poll(""));
  Request({}, {{"Save", "1"}, {"Background", "olive"}, {"Refresh", "9"}});
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Background"), "olive");
}

// A request whose query cannot be read: logged, and no client action is
// left over from the request before.
TEST_F(WebRequestTest, UnreadableQueryGivesTheFrameset) {
  Request({{"ClientAction", "A1:Hall Lamp"}});
  w.host.exec.clear();
  auto request = MakeRef<FunctionObject>("IRequest");
  request->On("QueryString", [](Args) -> Variant { throw automation::Error(automation::err::kInternalError); });
  request->On("Form", [](Args) { return Variant(); });
  Variant page = DeviceGridAsp(w.st, Variant(request), MakeResponse());
  EXPECT_EQ(page.ToString(), kFrameset);
  EXPECT_TRUE(w.host.exec.empty());
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "DeviceGridASP Line 10 Internal error"}}));
}

// "Compatibility" on where no script control can be made: the loading and
// the chrome's script calls fail and are logged, the page is drawn with the
// built-in header and cells, its cell and header failures logged once per
// request; later requests do not try to load again.
TEST_F(WebRequestTest, ExternalIncludesWithoutScriptHostFallBackToTheBuiltInChrome) {
  platform::RegisterObjectClass(script::kScriptControlClass, []() -> Ref<automation::Object> {
    throw automation::Error(automation::err::kCannotCreateObject);
  });
  w.host.SetIni("Corvane.ini", "General", "Compatibility", "1");
  LoadSettings(w.st);
  ASSERT_TRUE(w.st.settings.UseExternalIncludes);
  const std::vector<LogEntry> later_log = {{"Corvane", "ProcessASP 0 Line 60 Object required"},
                                           {"Corvane", "ProcessASP 0 Line 90 Object required"},
                                           {"Corvane", "ProcessASP 0 Line 100 Object required"},
                                           {"Corvane", "HTMLCustomHeader Line 10 Object required"}};
  const std::vector<LogEntry> first_log = {{"Corvane", "HTMLInit Line 10 ActiveX component can't create object"},
                                           {"Corvane", "HTMLInit Line 20 Object required"},
                                           {"Corvane", "HTMLInit Line 30 Object required"},
                                           {"Corvane", "HTMLInit Line 40 Object required"},
                                           {"Corvane", "HTMLInit Line 50 Object required"},
                                           {"Corvane", "HTMLInit Line 60 Object required"},
                                           {"Corvane", "ProcessASP 0 Line 70 Object required"},
                                           {"Corvane", "ProcessASP 0 Line 80 Object required"},
                                           {"Corvane", "ProcessASP 0 Line 90 Object required"},
                                           {"Corvane", "ProcessASP 0 Line 100 Object required"},
                                           {"Corvane", "HTMLCustomHeader Line 10 Object required"}};
  testing::pages::Screen expected = Started();
  expected.compatibility = true;
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE(request);
    w.host.log.clear();
    EXPECT_EQ(Request({{"ClientAction", "xx"}}), testing::pages::ScreenPage(expected));
    EXPECT_EQ(w.host.log, request == 0 ? first_log : later_log);
  }
  script::RegisterScriptControl();
  const std::vector<LogEntry>& expected_log = later_log;
  // Polls keep going; the setup form switches "Compatibility" off again.
  w.host.log.clear();
  EXPECT_EQ(Request({{"ClientAction", "x"}}), Poll(""));
  EXPECT_EQ(w.host.log, std::vector<LogEntry>(expected_log.begin(), expected_log.begin() + 3));
  Request({{"ClientAction", "y"}}, {{"Save", "Save Setup"}, {"ShowInMenu", "1"}, {"Background", "black"}, {"Refresh", "7"}});
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Compatibility"), "0");
  EXPECT_FALSE(w.st.settings.UseExternalIncludes);
}

TEST_F(WebRequestTest, ExternalIncludesCallTheScriptProcedures) {
  std::vector<std::string> runs;
  Variant seen_request;
  auto script = MakeRef<FunctionObject>("ScriptControl");
  script->On("Run", [&](Args a) -> Variant {
    runs.push_back(a[0].ToString());
    if (runs.back() == "setObjects") seen_request = a[1];
    if (runs.back() == "startheaderasp") return Variant(true);
    return Variant("");
  });
  // The script control the first page makes and sets up.
  script->On("AddObject", [](Args) { return Variant(); })
      .On("AddCode", [](Args) { return Variant(); })
      .Value("Language", Variant())
      .Value("AllowUI", Variant())
      .Value("Timeout", Variant());
  platform::RegisterObjectClass(script::kScriptControlClass, [&] { return Ref<automation::Object>(script); });
  w.st.settings.UseExternalIncludes = true;
  Variant request = MakeRequest({{"ClientAction", "x"}});
  EXPECT_EQ(DeviceGridAsp(w.st, request, MakeResponse()).ToString(), Poll(""));
  EXPECT_EQ(runs, (std::vector<std::string>{"setObjects", "startmiscfunctionsasp", "SecurityCheck", "startheaderasp"}));
  EXPECT_TRUE(seen_request == request);
  EXPECT_TRUE(w.st.chrome.TouchScreenClient);
  runs.clear();
  w.st.script.ScriptHostReady = true;
  DeviceGridAsp(w.st, request, MakeResponse());
  EXPECT_EQ(runs, (std::vector<std::string>{"setObjects", "SecurityCheck", "startheaderasp"}));
  EXPECT_TRUE(w.host.log.empty());
  script::RegisterScriptControl();
}

TEST_F(WebRequestTest, ProcessAspLeavesThePageInTheBuffer) {
  ProcessASP(w.st, MakeRequest({{"ClientAction", "x"}}), MakeResponse());
  ASSERT_TRUE(w.st.request.PageBuffer);
  EXPECT_EQ(w.st.request.PageBuffer->Value(), Poll(""));
  EXPECT_FALSE(w.st.chrome.TouchScreenClient);
}

TEST_F(WebRequestTest, HsForm) {
  // Form.item fails, Form(key) answers.
  auto request = MakeRef<FunctionObject>("IRequest");
  request->On("Form", [](Args a) -> Variant {
    if (a.empty()) throw automation::Error(automation::err::kMemberNotSupported);
    return Variant("v-" + a[0].ToString());
  });
  EXPECT_EQ(hsForm(w.st, Variant(request), "Server"), Variant("v-Server"));
  // Both fail: Empty, nothing pending, nothing logged.
  auto broken = MakeRef<FunctionObject>("IRequest");
  broken->On("Form", [](Args) -> Variant { throw automation::Error(automation::err::kInternalError); });
  EXPECT_TRUE(hsForm(w.st, Variant(broken), "Server").IsEmpty());
  EXPECT_FALSE(w.st.err.pending);
  // An older host: Form(key) only, a failure goes to the caller.
  w.st.host.HostV2 = false;
  EXPECT_EQ(hsForm(w.st, Variant(request), "Refresh"), Variant("v-Refresh"));
  EXPECT_THROW(hsForm(w.st, Variant(broken), "Server"), automation::Error);
  EXPECT_TRUE(w.host.log.empty());
  // Through Form.item on a newer host.
  w.st.host.HostV2 = true;
  EXPECT_EQ(hsForm(w.st, MakeRequest({}, {{"Refresh", "12"}}), "Refresh"), Variant("12"));
  EXPECT_TRUE(hsForm(w.st, MakeRequest({}, {}), "Refresh").IsEmpty());
}

class FailingStartPlatform : public testing::RecordingPlatform {
 public:
  void StartRegisteredProgram(std::string_view, std::string_view) override {
    throw automation::Error(automation::err::kFileNotFound, "Cannot start xdg-open");
  }
};

TEST_F(WebRequestTest, SelectMenu) {
  struct Case {
    Variant menu;
    bool starts;
  };
  const Case cases[] = {{Variant("Device Grid"), true}, {Variant("device grid"), false},
                        {Variant("Device Grid "), false}, {Variant("DEVICE GRID"), false},
                        {Variant(int32_t{1}), false},     {Variant::Null(), false},
                        {Variant(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    w.platform.started.clear();
    EXPECT_TRUE(SelectMenu(w.st, c.menu).IsEmpty());
    if (c.starts) {
      EXPECT_EQ(w.platform.started,
                (std::vector<std::pair<std::string, std::string>>{
                    {"Iexplore", w.st.settings.WebServerUrl + "\\Corvane\\Corvane.asp"}}));
    } else {
      EXPECT_TRUE(w.platform.started.empty());
    }
  }
  EXPECT_EQ(w.st.settings.WebServerUrl, "http://localhost:80");
  EXPECT_TRUE(w.host.log.empty());

  FailingStartPlatform failing;
  platform::ScopedPlatform scoped(failing);
  SelectMenu(w.st, Variant("Device Grid"));
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "Device Grid SelectMenu Line 20 Cannot start xdg-open"}}));
}

TEST_F(WebRequestTest, GenPageBuildsNothing) {
  EXPECT_EQ(GenPage(w.st, ""), "");
  EXPECT_EQ(GenPage(w.st, "anything"), "");
  EXPECT_TRUE(w.host.calls.empty());
}

}  // namespace
}  // namespace corvane
