// The device page's request entry: the frameset, saving and rebuilding from
// the setup form, the road through the chrome to the grid, and the menu.
#include "shell/web.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "automation/dispatch.h"
#include "grid/grid_test_util.h"
#include "grid/screen.h"
#include "shell/listener.h"
#include "shell/settings.h"
#include "update/hidden_frame.h"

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
    EXPECT_TRUE(w.st.request.CurrentRequest.IsEmpty());
    EXPECT_TRUE(w.st.request.CurrentResponse.IsEmpty());
    return page.ToString();
  }

  // What the screen and update page helpers write for the same state.
  std::string Screen() {
    GridWorld twin;
    twin.st.grid = w.st.grid;
    twin.st.settings = w.st.settings;
    twin.st.chrome = w.st.chrome;
    twin.st.host.hs = w.host.hs();
    twin.NewPage();
    grid::BuildScreen(twin.st);
    return twin.Page();
  }
  static std::string UpdatePage(const std::string& command, int32_t seconds, const std::string& next) {
    GridWorld fresh;
    return update::HiddenFrame(fresh.st, command, seconds, next, "", "");
  }

  GridWorld w;
};

TEST_F(WebRequestTest, FirstRequestGetsTheFramesetOnly) {
  EXPECT_EQ(Request({}), kFrameset);
  EXPECT_TRUE(w.host.calls.empty());  // no chrome, no grid
  EXPECT_TRUE(w.host.log.empty());
  EXPECT_EQ(w.st.request.ClientAction, "");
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

TEST_F(WebRequestTest, PollCarriesTheQueuedChanges) {
  w.Queue("2", "A", Variant(int32_t{3}));
  EXPECT_EQ(Request({{"ClientAction", "x"}}),
            UpdatePage("Frame.name=visible|Form.name=status|I1.src=/Corvane/led-red.gif|", 7, "y"));
  EXPECT_EQ(Request({{"ClientAction", "y"}}), UpdatePage("", 7, "y"));
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(WebRequestTest, ClickSwitchesAndAnswersWithTheReportedChange) {
  LoadListener(w.st);
  w.host.on_exec = [](testing::FakeHost& host, const std::string& device, const std::string&, int16_t level) {
    host.RaiseStatusChange(device.substr(1), device.substr(0, 1), level == 50 ? 4 : level == 0 ? 3 : 2);
  };
  EXPECT_EQ(Request({{"ClientAction", "A1:Hall Lamp"}}),
            UpdatePage("Frame.name=visible|Form.name=status|I0.src=/Corvane/led-green.gif|", 0, "x"));
  EXPECT_EQ(Request({{"ClientAction", "A2:Den Fan"}}),
            UpdatePage("Frame.name=visible|Form.name=status|I1.src=/Corvane/led-red.gif|", 0, "x"));
  EXPECT_EQ(Request({{"ClientAction", "A2:Den Fan"}}),
            UpdatePage("Frame.name=visible|Form.name=status|I1.src=/Corvane/led-yellow.gif|", 0, "x"));
  EXPECT_EQ(w.host.exec, (std::vector<Exec>{{"A1", "on", 100}, {"A2", "off", 0}, {"A2", "dim", 50}}));
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(WebRequestTest, AfterInitHWTheNextRequestIsAFullScreen) {
  InitHW(w.st, 0);
  EXPECT_EQ(Request({{"ClientAction", "y"}}), Screen());
  EXPECT_EQ(Request({{"ClientAction", "y"}}), UpdatePage("", 7, "y"));
}

struct SaveCase {
  const char* name;
  Fields form;
  std::map<std::string, std::string> stored;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveTest : public WebRequestTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, StoresTheFiveSettingsAndAnswersTheFullScreen) {
  const SaveCase& c = GetParam();
  const std::string page = Request({{"ClientAction", "y"}}, c.form);
  for (const auto& [key, value] : c.stored) EXPECT_EQ(w.host.Ini("Corvane.ini", "General", key), value) << key;
  // Loaded again: the new values are in memory.
  EXPECT_EQ(w.st.settings.BackgroundColor, c.stored.at("Background"));
  EXPECT_EQ(w.st.request.ClientAction, "xx");
  EXPECT_EQ(page, Screen());
  // Saving does not rebuild the table.
  for (const auto& call : w.host.calls) EXPECT_NE(call, "GetDeviceEnumerator");
}

INSTANTIATE_TEST_SUITE_P(
    Posts, SaveTest,
    ::testing::Values(
        SaveCase{"Unchecked",
                 {{"Save", "Save Setup"}, {"Server", "10.0.0.5"}, {"Background", "navy"}, {"Refresh", "5"}},
                 {{"Compatibility", "0"}, {"ShowInMenu", "0"}, {"Server", "10.0.0.5"}, {"Background", "navy"},
                  {"Refresh", "5"}}},
        SaveCase{"Checked",
                 {{"Save", "Save Setup"},
                  {"Compatibility", "1"},
                  {"ShowInMenu", "on"},
                  {"Server", " \"my host\" "},
                  {"Background", "#102030"},
                  {"Refresh", "2.5"}},
                 {{"Compatibility", "1"}, {"ShowInMenu", "1"}, {"Server", " \"my host\" "},
                  {"Background", "#102030"}, {"Refresh", "2.5"}}},
        SaveCase{"EmptyFieldsStoredEmpty",
                 {{"Save", "x"}, {"Server", ""}, {"Background", ""}, {"Refresh", "3"}},
                 {{"Compatibility", "0"}, {"ShowInMenu", "0"}, {"Server", ""}, {"Background", ""},
                  {"Refresh", "3"}}},
        SaveCase{"SaveAndRebuildOnlySaves",
                 {{"Save", "Save Setup"}, {"Rebuild", "Rebuild Grid"}, {"ShowInMenu", "1"}, {"Background", "red"},
                  {"Refresh", "10"}},
                 {{"Compatibility", "0"}, {"ShowInMenu", "1"}, {"Server", ""}, {"Background", "red"},
                  {"Refresh", "10"}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WebRequestTest, SaveThenLoadSettings) {
  Request({}, {{"Save", "1"}, {"Server", "\"box\""}, {"Refresh", "2.5"}, {"Background", "teal"}});
  EXPECT_EQ(w.st.settings.WebServerUrl, "http://box:80");
  EXPECT_EQ(w.st.settings.RefreshSeconds, 2);
  EXPECT_FALSE(w.st.settings.UseExternalIncludes);
}

TEST_F(WebRequestTest, SavedRefreshThatIsNoNumberIsLoggedAndTheScreenStillComes) {
  const std::string page = Request({}, {{"Save", "1"}, {"Background", "teal"}, {"Refresh", "soon"}});
  EXPECT_EQ(w.host.Ini("Corvane.ini", "General", "Refresh"), "soon");
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "DeviceGridASP Line 80 Type mismatch"}}));
  EXPECT_EQ(w.st.settings.BackgroundColor, "teal");
  EXPECT_EQ(w.st.settings.RefreshSeconds, 7);
  EXPECT_EQ(page, Screen());
}

TEST_F(WebRequestTest, RebuildRunsInitHWAndAnswersTheFullScreen) {
  w.host.devices.push_back(Dev("B", "4", "Yard", "Pump"));
  w.st.settings.PropertiesRefreshNeeded = true;
  w.Queue("1", "A", Variant(int32_t{2}));
  const std::string page = Request({}, {{"Rebuild", "Rebuild Grid"}});
  EXPECT_FALSE(w.st.settings.PropertiesRefreshNeeded);
  EXPECT_FALSE(w.st.settings.FullRedrawNeeded);
  EXPECT_EQ(w.st.settings.colChanges->Count(), 0);  // dropped by the rebuild
  EXPECT_TRUE(grid::FindCell(w.st.grid, "B", "4"));
  EXPECT_EQ(page, Screen());
  EXPECT_NE(page.find("alt='B4:Yard Pump'"), std::string::npos);
  EXPECT_NE(page.find("alt='A1:Hall Lamp'><"), std::string::npos);
  EXPECT_FALSE(w.host.Ini("Corvane.ini", "General", "Compatibility"));  // nothing saved
}

TEST_F(WebRequestTest, OlderHostReadsTheQueryAndFormDirectly) {
  w.st.host.HostV2 = false;
  EXPECT_EQ(Request({{"ClientAction", "x"}}), UpdatePage("", 7, "y"));
  Request({}, {{"Save", "1"}, {"Background", "olive"}});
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

// "Compatibility" on without a loaded script host: every script call fails
// and is logged, and the grid is still drawn.
TEST_F(WebRequestTest, ExternalIncludesWithoutScriptHost) {
  w.st.settings.UseExternalIncludes = true;
  const std::string page = Request({{"ClientAction", "xx"}});
  const std::vector<LogEntry> chrome = {{"Corvane", "ProcessASP 0 Line 70 Object required"},
                                        {"Corvane", "ProcessASP 0 Line 80 Object required"},
                                        {"Corvane", "ProcessASP 0 Line 90 Object required"},
                                        {"Corvane", "ProcessASP 0 Line 100 Object required"}};
  ASSERT_GE(w.host.log.size(), chrome.size());
  EXPECT_EQ(std::vector<LogEntry>(w.host.log.begin(), w.host.log.begin() + 4), chrome);
  EXPECT_NE(page.find("<img name='I0' border='0' src='/Corvane/led-red.gif'"), std::string::npos);
  EXPECT_NE(page.find("</BODY></HTML>"), std::string::npos);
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
  w.st.settings.UseExternalIncludes = true;
  w.st.script.ScriptHost = Variant(script);
  Variant request = MakeRequest({{"ClientAction", "x"}});
  EXPECT_EQ(DeviceGridAsp(w.st, request, MakeResponse()).ToString(), UpdatePage("", 7, "y"));
  EXPECT_EQ(runs, (std::vector<std::string>{"setObjects", "startmiscfunctionsasp", "SecurityCheck", "startheaderasp"}));
  EXPECT_TRUE(seen_request == request);
  EXPECT_TRUE(w.st.chrome.TouchScreenClient);
  runs.clear();
  w.st.script.ScriptHostReady = true;
  DeviceGridAsp(w.st, request, MakeResponse());
  EXPECT_EQ(runs, (std::vector<std::string>{"setObjects", "SecurityCheck", "startheaderasp"}));
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(WebRequestTest, ProcessAspLeavesThePageInTheBuffer) {
  w.st.request.ClientAction = "x";
  ProcessASP(w.st, MakeRequest({}), MakeResponse());
  ASSERT_TRUE(w.st.request.PageBuffer);
  EXPECT_EQ(w.st.request.PageBuffer->Value(), UpdatePage("", 7, "y"));
  EXPECT_TRUE(w.st.request.CurrentRequest.IsEmpty());
  EXPECT_TRUE(w.st.request.CurrentResponse.IsEmpty());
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
