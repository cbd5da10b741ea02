// Every host call of a request fails once, in turn. The calls are those a
// clean run of the request makes, written out in a table with the step each
// is made in; for each of them the request is run again on a fresh plug-in
// with that one call raising an error, and must still answer its page, leave
// exactly the one log entry of that step, keep what was stored, and leave the
// next request working.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/listener.h"
#include "shell/settings.h"
#include "shell/web.h"
#include "support/grid_world.h"
#include "support/pages.h"

namespace corvane {
namespace {

using testing::Dev;
using testing::GridWorld;
using testing::LogEntry;
using testing::MakeRequest;
using testing::MakeResponse;
using Fields = std::map<std::string, std::string>;

using testing::pages::kPageEnd;

// A started plug-in with two devices and the settings file of a set-up site,
// whose site folder the first page asks the host for.
struct World {
  World() : site(platform::SetSiteFolder("")), w({Dev("A", "1", "Hall", "Lamp", 3), Dev("A", "2", "Den", "Fan", 2, true)}) {
    w.host.SetIni("Corvane.ini", "General", "Compatibility", "0");
    w.host.SetIni("Corvane.ini", "General", "ShowInMenu", "0");
    w.host.SetIni("Corvane.ini", "General", "Server", "old-host");
    w.host.SetIni("Corvane.ini", "General", "Background", "navy");
    w.host.SetIni("Corvane.ini", "General", "Refresh", "7");
    InitHW(w.st, 0);
    w.st.settings.FullRedrawNeeded = false;
    w.host.calls.clear();
    w.host.trace.clear();
  }
  ~World() { platform::SetSiteFolder(site); }
  std::string Request(Fields query, Fields form = {}) {
    return DeviceGridAsp(w.st, MakeRequest(std::move(query), std::move(form)), MakeResponse()).ToString();
  }
  std::string site;
  GridWorld w;
};

// A host call of a request and the step it is made in, as its log entry
// names it ("<label> Line <step>"); nullptr: a procedure that returns its
// errors to its caller, which logs nothing.
struct Step {
  const char* call;
  const char* where;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;  // the calls of a clean run, in order
  std::function<void(World&)> prepare;  // before the request, not traced
  Fields query;
  Fields form;
  bool full_screen;  // answered with the full screen (not a grid update)
};

const Fields kSaveForm = {{"Save", "Save Setup"}, {"ShowInMenu", "1"}, {"Server", "10.0.0.5"},
                          {"Background", "teal"}, {"Refresh", "5"}};
// The five settings a Save stores, as posted and as they were.
const std::map<std::string, std::string> kPosted = {
    {"Compatibility", "0"}, {"ShowInMenu", "1"}, {"Server", "10.0.0.5"}, {"Background", "teal"}, {"Refresh", "5"}};
const std::map<std::string, std::string> kBefore = {
    {"Compatibility", "0"}, {"ShowInMenu", "0"}, {"Server", "old-host"}, {"Background", "navy"}, {"Refresh", "7"}};
// The request entry's step that stores each of them.
const std::map<std::string, std::string> kSaveStep = {{"DeviceGridASP Line 30", "Compatibility"},
                                                      {"DeviceGridASP Line 40", "ShowInMenu"},
                                                      {"DeviceGridASP Line 50", "Server"},
                                                      {"DeviceGridASP Line 60", "Background"},
                                                      {"DeviceGridASP Line 70", "Refresh"}};

// What a lost value costs further on, by the rules of the step that needed
// it: the entries that follow the failed step's own.
std::vector<LogEntry> Consequences(const std::string& member, const std::string& where,
                                   const testing::FakeDevice* device, const std::vector<testing::FakeDevice>& devices,
                                   bool full_screen) {
  // No version: an old host, whose general settings (read by the full
  // screen's header) are in the registry, which this site does not have.
  if (member == "Version" && where == "NumericHSVersion Line 10" && full_screen)
    return {{"Corvane",
             " CustomHeader Line 60 Unable to open registry key \"HKCU\\Software\\VB and VBA Program "
             "Settings\\RudiZove\\Settings\\gWebPageTitle\" for reading."},
            {"Corvane",
             " CustomHeader Line 70 Unable to open registry key \"HKCU\\Software\\VB and VBA Program "
             "Settings\\RudiZove\\Settings\\BODY_OnLoad\" for reading."},
            {"Corvane",
             " CustomHeader Line 80 Unable to open registry key \"HKCU\\Software\\VB and VBA Program "
             "Settings\\RudiZove\\Settings\\auto_refresh\" for reading."}};
  // No unit code in the first pass: no column for it (each device here has
  // a unit of its own), so the device finds no cell in the second.
  if (member == "DeviceClass.dc" && where == "SetupGrid  Line 150" && device)
    return {{"Corvane", "SetupGrid  Line 270 No cell for the device code " + device->hc + device->dc}};
  // No house code in the first pass: no row for a house of one device.
  if (member == "DeviceClass.hc" && where == "SetupGrid  Line 130" && device) {
    size_t same_house = 0;
    for (const auto& d : devices) same_house += d.hc == device->hc;
    if (same_house == 1) return {{"Corvane", "SetupGrid  Line 270 No cell for the device code " + device->hc + device->dc}};
  }
  return {};
}

void Click(World& x) {
  LoadListener(x.w.st);
  x.w.host.on_exec = [](testing::FakeHost& host, const std::string& device, const std::string&, int16_t level) {
    host.RaiseStatusChange(device.substr(1), device.substr(0, 1), level == 0 ? 3 : 2);
  };
}

using Steps = std::vector<Step>;

Steps operator+(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Steps Times(int n, const Steps& steps) {
  Steps out;
  for (int i = 0; i < n; ++i) out = out + steps;
  return out;
}

// The site folder, asked of the host by a procedure that returns its errors.
const Steps kSiteFolder = {{"GetAppPath", nullptr}};
// The settings every request reads first.
const Steps kStartMisc = {
    {"GetIniSetting", " XStartMiscFunctionsASP Line 10"}, {"GetIniSetting", " XStartMiscFunctionsASP Line 20"},
    {"GetIniSetting", " XStartMiscFunctionsASP Line 30"}, {"GetIniSetting", " XStartMiscFunctionsASP Line 40"},
    {"GetIniSetting", " XStartMiscFunctionsASP Line 50"}, {"GetIniSetting", " XStartMiscFunctionsASP Line 60"},
    {"GetIniSetting", " XStartMiscFunctionsASP Line 70"}, {"GetIniSetting", " XStartMiscFunctionsASP Line 80"},
};
const Steps kVersion = {{"Version", "NumericHSVersion Line 10"}};
// The full screen after the first settings: the header, then the grid.
const Steps kScreen = {
    {"Version", "NumericHSVersion Line 10"},
    {"sunrise", " CustomHeader Line 30"},
    {"sunset", " CustomHeader Line 40"},
    {"GetIniSetting", " CustomHeader Line 50"},
    {"GetIniSetting", " CustomHeader Line 60"},
    {"GetIniSetting", " CustomHeader Line 70"},
    {"GetAppPath", " CustomHeader Line 250"},
    {"GetAppPath", " CustomHeader Line 290"},
    {"GetAppPath", " CustomHeader Line 300"},
    {"GetIniSetting", " CustomHeader Line 310"},
    {"saveIniSetting", " CustomHeader Line 340"},
    {"GetIniSetting", " CustomHeader Line 2050"},
    {"GetIniSetting", " CustomHeader Line 2070"},
    {"GetIniSetting", " CustomHeader Line 2090"},
    {"GetAppPath", " CustomHeader Line 2100"},
    {"GetIniSetting", " CustomHeader Line 2110"},
    {"GetIniSetting", " CustomHeader Line 2130"},
    {"GetIniSetting", " CustomHeader Line 2150"},
    {"GetIniSetting", " CustomHeader Line 2160"},
    {"GetIniSetting", " CustomHeader Line 2190"},
    {"GetIniSetting", " CustomHeader Line 2210"},
    {"GetIniSetting", " CustomHeader Line 400"},
    {"saveIniSetting", " CustomHeader Line 420"},
    {"GetAppPath", " CustomHeader Line 3020"},
    {"GetIniSetting", "BuildScreen Line 180"},
    {"GetIniSetting", "BuildScreen Line 200"},
    {"GetIniSetting", "BuildScreen Line 230"},
    {"GetIniSetting", "BuildScreen Line 250"},
    {"GetIniSetting", "BuildScreen Line 270"},
};
// The five settings of a Save, stored, then read back.
const Steps kSave = Steps{{"saveIniSetting", "DeviceGridASP Line 30"}, {"saveIniSetting", "DeviceGridASP Line 40"},
                          {"saveIniSetting", "DeviceGridASP Line 50"}, {"saveIniSetting", "DeviceGridASP Line 60"},
                          {"saveIniSetting", "DeviceGridASP Line 70"}} +
                    Times(5, {{"GetIniSetting", "DeviceGridASP Line 80"}});
// A rebuild of the three devices' grid: the settings of the hardware, the
// walk of the device list, the codes of each device, then each device's cell.
const Steps kRebuild = Times(5, {{"GetIniSetting", "InitHW Line 20"}}) +
                       Steps{{"GetDeviceEnumerator", "SetupGrid  Line 50"}} +
                       Times(3, {{"DeviceEnumerator.Finished", "SetupGrid  Line 70"},
                                 {"DeviceEnumerator.CountChanged", "SetupGrid  Line 80"},
                                 {"DeviceEnumerator.GetNext", "SetupGrid  Line 90"}}) +
                       Steps{{"DeviceEnumerator.Finished", "SetupGrid  Line 70"}} +
                       Times(3, {{"DeviceClass.hc", "SetupGrid  Line 130"}, {"DeviceClass.dc", "SetupGrid  Line 150"}}) +
                       Times(3, {{"DeviceClass.hc", "SetupGrid  Line 240"},
                                 {"DeviceClass.dc", "SetupGrid  Line 250"},
                                 {"DeviceClass.Name", "SetupGrid  Line 280"},
                                 {"DeviceClass.location", "SetupGrid  Line 280"},
                                 {"DeviceClass.can_dim", "SetupGrid  Line 300"},
                                 {"DeviceStatus", "SetupGrid  Line 310"}});

// A Save or Rebuild reads the first settings (and checks the client) before
// it changes anything; its full screen does not read them again.
const Scenario kScenarios[] = {
    {"FullScreen", kSiteFolder + kStartMisc + kScreen, nullptr, {{"ClientAction", "xx"}}, {}, true},
    {"Poll",
     kSiteFolder + kStartMisc + kVersion,
     [](World& x) { x.w.Queue("2", "A", automation::Variant(int32_t{3})); },
     {{"ClientAction", "x"}},
     {},
     false},
    {"Click",
     kSiteFolder + kStartMisc + kVersion + Steps{{"ExecX10", "ProcessChanges Line 80"}},
     Click,
     {{"ClientAction", "A1:Hall Lamp"}},
     {},
     false},
    {"Save", kSiteFolder + kStartMisc + kSave + kScreen, nullptr, {{"ClientAction", "y"}}, kSaveForm, true},
    {"Rebuild", kSiteFolder + kStartMisc + kRebuild + kScreen,
     [](World& x) {
       x.w.host.devices.push_back(Dev("B", "4", "Yard", "Pump"));
       x.w.st.settings.PropertiesRefreshNeeded = true;
     },
     {},
     {{"Rebuild", "Rebuild Grid"}},
     true},
};

class HostCallFaults : public ::testing::TestWithParam<Scenario> {};

TEST_P(HostCallFaults, EveryCallFailsOnceInTurn) {
  const Scenario& s = GetParam();
  // The clean run makes the calls of the table.
  std::vector<std::string> table;
  for (const Step& step : s.steps) table.push_back(step.call);
  {
    World clean;
    if (s.prepare) s.prepare(clean);
    clean.w.host.trace.clear();
    const std::string page = clean.Request(s.query, s.form);
    EXPECT_TRUE(page.ends_with(kPageEnd));
    EXPECT_TRUE(clean.w.host.log.empty());
    ASSERT_EQ(clean.w.host.trace, table);
  }
  RecordProperty("calls", static_cast<int>(table.size()));
  std::printf("[ faults   ] %s: %zu host calls\n", s.name, table.size());

  for (size_t n = 0; n < table.size(); ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + ": " + table[n]);
    World x;
    if (s.prepare) s.prepare(x);
    x.w.host.trace.clear();
    const auto ini_before = x.w.host.IniValues();
    x.w.host.fail_call = n;
    std::optional<std::string> failed_member;
    const testing::FakeDevice* failed_device = nullptr;
    x.w.host.on_fail = [&](const std::string& member) {
      failed_member = member;
      failed_device = x.w.host.traced_device;
    };
    const char* where = s.steps[n].where;
    const std::string page = x.Request(s.query, s.form);
    x.w.host.fail_call.reset();

    // The same calls up to the failing one.
    ASSERT_TRUE(failed_member) << "the call was not made";
    EXPECT_EQ(*failed_member, table[n]);
    EXPECT_TRUE(std::equal(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n), x.w.host.trace.begin()));
    // A page, complete.
    EXPECT_TRUE(page.ends_with(kPageEnd)) << page.substr(page.size() > 200 ? page.size() - 200 : 0);
    EXPECT_FALSE(x.w.st.request.PageBuffer);
    // One entry, of the step that was running.
    std::vector<LogEntry> expected_log;
    if (where) {
      expected_log.push_back({"Corvane", std::string(where) + " Fake host failure in " + table[n]});
      for (LogEntry& e : Consequences(table[n], where, failed_device, x.w.host.devices, s.full_screen))
        expected_log.push_back(std::move(e));
    }
    EXPECT_EQ(x.w.host.log, expected_log);
    EXPECT_FALSE(x.w.st.err.pending);
    // Nothing stored is lost.
    for (const auto& [key, value] : ini_before) EXPECT_TRUE(x.w.host.IniValues().count(key)) << key << " lost";
    if (!s.form.empty() && s.form.count("Save")) {
      std::optional<std::string> kept;
      if (where && kSaveStep.count(where) && table[n] == "saveIniSetting") kept = kSaveStep.at(where);
      for (const auto& [key, posted] : kPosted)
        EXPECT_EQ(x.w.host.Ini("Corvane.ini", "General", key), key == kept ? kBefore.at(key) : posted) << key;
    }
    // The next request works.
    x.w.host.log.clear();
    const std::string next = x.Request({{"ClientAction", "xx"}});
    EXPECT_TRUE(next.ends_with(kPageEnd));
    // A rebuild that lost a value from the host has the table without it
    // until the next rebuild; otherwise every device is on the screen.
    if (!where || std::string_view(where).substr(0, 10) != "SetupGrid ") {
      EXPECT_NE(next.find("alt='A1:Hall Lamp'"), std::string::npos);
      EXPECT_NE(next.find("alt='A2:Den Fan'"), std::string::npos);
    }
    EXPECT_EQ(x.w.host.log, std::vector<LogEntry>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, HostCallFaults, ::testing::ValuesIn(kScenarios),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace corvane
