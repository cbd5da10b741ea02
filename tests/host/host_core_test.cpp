// The host core with a fake plug-in: the calls the plug-in makes on the host
// objects, event delivery by mask, and which thread delivers what when.
#include "host/host_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "automation/collection.h"
#include "automation/dispatch.h"
#include "host/host_test_util.h"
#include "support/layered_platform.h"

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using automation::Args;
using automation::Array;
using automation::Call;
using automation::FunctionObject;
using automation::MakeRef;
using automation::Variant;
using automation::VarType;
using testing::TempFolder;
using testing::WriteSettled;
using testing::WriteText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Columns are address, dimmable, starting state, location and name. The tests read the states back
// as numbers: on is 2, off is 3, dim is 4. Several tests append a C1 line to this text, so C1 must
// stay out of it.
const char* const kDevices =
    "A1 | yes | on  | Living Room | Floor Lamp\n"
    "A2 | no  | off | Living Room | Television\n"
    "B12| yes | dim 40 | Hall | Stair Light\n";

// One HSEvent call as a listener got it. parms[0] is the event's kind, 4 for a status change and
// 32 for a change of the device list; a status event goes on with unit, house letter and new
// status.
struct Received {
  std::string listener;
  Array parms;
  bool inside_work;  // delivered while a test's work item was running
};

// What the fake plug-in saw; shared with its members.
struct FakeState {
  // Filled in by RegisterCallback and used by InitIO and every HsCall, so it is only usable once
  // the plug-in has been started.
  Variant hs;
  std::vector<std::string> calls;
  std::vector<Received> events;
  std::atomic<bool> in_work{false};
};

// Builds an object whose HSEvent member files each event under `name`, so a test can tell which
// registration was served. The state is held weakly because it owns hs itself: a strong pointer
// here could close a ring of references through the host. An event that comes after the state is
// gone is dropped.
Variant Listener(const std::shared_ptr<FakeState>& st, std::string name) {
  auto l = MakeRef<FunctionObject>("Listener");
  std::weak_ptr<FakeState> weak = st;
  l->On("HSEvent", [weak, name](Args a) {
    automation::ExpectArgs(a, 1);
    if (auto s = weak.lock()) s->events.push_back({name, a[0].AsArray(), s->in_work.load()});
    return Variant();
  });
  return Variant(l);
}

// A plug-in that registers like the real one: menu at RegisterCallback,
// listener with mask 36 at InitIO.
Variant FakePlugin(const std::shared_ptr<FakeState>& st) {
  auto p = MakeRef<FunctionObject>("hspi");
  std::weak_ptr<FakeState> weak = st;
  p->On("Name", [](Args) { return Variant("Fake"); });
  p->On("Version", [](Args) { return Variant("9.9.9"); });
  // The host's interface has to be fetched and kept here, since InitIO gets no callback object and
  // registers its listener through the stored hs.
  p->On("RegisterCallback", [weak](Args a) {
    auto s = weak.lock();
    s->calls.push_back("RegisterCallback");
    s->hs = Call(a[0], "GetHSIface");
    Call(a[0], "RegisterMenu", "Fake", "Device Grid");
    return Variant();
  });
  p->On("InitIO", [weak](Args a) {
    auto s = weak.lock();
    s->calls.push_back("InitIO " + a[0].ToString());
    // 36 is 32 + 4, so this one listener gets both device list changes and status changes. It
    // registers during start, ahead of any listener a test adds, which is why "plugin" comes first
    // in the expected orders.
    Call(s->hs, "RegisterEventCB", int16_t{36}, Listener(s, "plugin"));
    return Variant("");
  });
  p->On("ShutdownIO", [weak](Args) {
    weak.lock()->calls.push_back("ShutdownIO");
    return Variant();
  });
  return Variant(p);
}

class HostCoreTest : public ::testing::Test {
 protected:
  HostCoreTest() {
    // The port here differs on purpose from the 8123 given to StartPlugin, so a test can see which
    // of the two the plug-in is told.
    WriteText(site.path() / "config" / "settings.ini", "[Settings]\nsvrport=80\nLatitude=42.36\nLongitude=-71.06\n");
    WriteText(site.path() / "config" / "Corvane.ini", "[General]\nRefresh=10\n");
    WriteSettled(site.path() / "config" / "devices.txt", kDevices);
    WriteText(web.path() / "led-red.gif", "GIF89a");
    HostOptions o;
    o.site = site.path();
    o.web_dir = web.path();
    // The tests call CheckDevicesFile themselves and expect true exactly once per change; a check
    // running in the background could take the change first and make that call answer false.
    o.watch_interval = std::chrono::milliseconds(0);
    o.console = nullptr;
    core = std::make_unique<HostCore>(o);
    core->StartPlugin(8123, FakePlugin(st));
  }
  // Shutdown runs while all members still exist: ShutdownIO locks its weak pointer without a check
  // and needs the state alive.
  ~HostCoreTest() override { core->Shutdown(); }

  Variant Hs() { return st->hs; }
  // Calls hs the way the plug-in does: on the apartment thread.
  template <class... A>
  Variant HsCall(std::string_view member, A&&... args) {
    Variant r;
    // The result leaves the work item through the captured reference, which relies on
    // RunOnApartment returning only when the work is done. An error thrown by the member reaches
    // the caller, as the tests for refused calls expect.
    core->RunOnApartment([&] { r = Call(Hs(), member, std::forward<A>(args)...); });
    return r;
  }
  // An empty work item has to wait its turn behind what is already queued, so when this returns
  // the events posted earlier have been delivered and st->events can be checked.
  void Settle() {
    core->RunOnApartment([] {});
  }
  std::string LogText() {
    std::string all;
    for (const auto& e : core->RecentLog(1000)) all += e.type + " " + e.text + "\n";
    return all;
  }

  TempFolder site;
  TempFolder web;
  // Declared before core and so destroyed after it; the host never outlives the state its fake
  // plug-in writes to.
  std::shared_ptr<FakeState> st = std::make_shared<FakeState>();
  std::unique_ptr<HostCore> core;
};

TEST_F(HostCoreTest, StartsThePlugInAndPreparesTheSite) {
  EXPECT_THAT(st->calls, ElementsAre("RegisterCallback", "InitIO 0"));
  EXPECT_THAT(core->Menus(), ElementsAre("Fake: Device Grid"));
  EXPECT_EQ(core->PageAddress(), "http://127.0.0.1:8123/Corvane/Corvane.asp");
  // Both the file and the fallback say 80, so 8123 can only come from the port given to
  // StartPlugin. The key is found although its case differs from the file's.
  EXPECT_EQ(HsCall("GetIniSetting", "settings", "SVRPORT", "80").ToString(), "8123");
  EXPECT_TRUE(fs::exists(site.path() / "html" / "Corvane" / "led-red.gif"));
  EXPECT_TRUE(fs::is_directory(site.path() / "logs"));
  EXPECT_EQ(HsCall("GetAppPath").ToString(), fs::path(site.path()).lexically_normal().string());
  EXPECT_EQ(HsCall("Version").ToString(), kDefaultHostVersion);
  // The version is looked up at each call: a changed settings.ini shows without a restart, and the
  // built-in version serves only while the file names none.
  WriteText(site.path() / "config" / "settings.ini", "[Settings]\nVersion=1.7.44\n");
  EXPECT_EQ(HsCall("version").ToString(), "1.7.44");
}

// Web settings under which no client can switch or change anything are
// named by one line at start; the others need none.
TEST_F(HostCoreTest, SettingsThatLeaveEveryClientOnlyLookingAreNamed) {
  // Under ENHANCED the rows turn on dbpath alone, whatever `authenticates` says; under BASIC they
  // turn on `authenticates` alone. The mode is compared without regard to case, and an empty
  // `line` means nothing is to be reported.
  const struct {
    const char* usesecurity;
    const char* dbpath;
    bool authenticates;
    const char* line;
  } cases[] = {
      {"ENHANCED", "NA", false,
       "Every client may only look: usesecurity is ENHANCED and dbpath is \"NA\", so no client is in a menu database"},
      {"enhanced", "", true,
       "Every client may only look: usesecurity is ENHANCED and dbpath is \"\", so no client is in a menu database"},
      {"ENHANCED", "Data Source=menus.db", false, ""},
      {"BASIC", "NA", false,
       "Every client may only look: usesecurity is BASIC and the host has no --users file, so every client is a guest"},
      {"Basic", "", true, ""},
      {"NONE", "NA", false, ""},
      {"", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.usesecurity) + " " + c.dbpath + (c.authenticates ? " users" : ""));
    core->ini().Set("web_settings.ini", "Settings", "usesecurity", c.usesecurity);
    core->ini().Set("web_settings.ini", "Settings", "dbpath", c.dbpath);
    EXPECT_EQ(EveryClientOnlyLooks(core->ini(), c.authenticates), c.line);
  }
}

TEST_F(HostCoreTest, SettingsComeBackAsTextOrAsTheDefaultUnchanged) {
  Variant stored = HsCall("GetIniSetting", "General", "Refresh", "5", "Corvane.ini");
  EXPECT_EQ(stored.type(), VarType::String);
  EXPECT_EQ(stored.ToString(), "10");
  struct Case {
    Variant fallback;
  } defaults[] = {{Variant(int32_t{0})}, {Variant("x")}, {Variant(true)}, {Variant()}, {Variant(int16_t{60})}};
  // A missing key and a missing file must behave alike: the caller gets its own fallback back,
  // with its type kept, whereas a stored value comes back as a string.
  for (const auto& c : defaults) {
    EXPECT_EQ(HsCall("GetIniSetting", "General", "Missing", c.fallback, "corvane.ini"), c.fallback);
    EXPECT_EQ(HsCall("GetIniSetting", "General", "Missing", c.fallback, "NoSuchFile.ini"), c.fallback);
  }
  HsCall("saveIniSetting", "General", "Background", "navy", "Corvane.ini");
  // The fixture writes no includes.ini, so this save has to create the file and its section; the
  // number is stored as the text 0.
  HsCall("saveIniSetting", "header.asp", "useAlerts", int32_t{0}, "includes.ini");
  EXPECT_EQ(HsCall("GetIniSetting", "GENERAL", "background", "black", "Corvane.ini").ToString(), "navy");
  EXPECT_EQ(testing::ReadText(site.path() / "config" / "Corvane.ini"), "[General]\nRefresh=10\nBackground=navy\n");
  EXPECT_EQ(testing::ReadText(site.path() / "config" / "includes.ini"), "[header.asp]\nuseAlerts=0\n");
  try {
    HsCall("GetIniSetting", "S", "k", "d", "../settings.ini");
    ADD_FAILURE() << "a path outside config/ was accepted";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), automation::err::kInvalidProcedureCall);
  }
  {
    // Only calls named "write" fail; 0 lets the others through. The block ends the failure before
    // the check below reads the setting again and finds the old value, navy.
    corvane::testing::FailingFiles full_disk(
        [](std::string_view call, const std::string&) { return call == "write" ? ENOSPC : 0; });
    try {
      HsCall("saveIniSetting", "General", "Background", "red", "Corvane.ini");
      ADD_FAILURE() << "a failed save went unreported";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), 75);
    }
  }
  EXPECT_EQ(HsCall("GetIniSetting", "General", "Background", "", "Corvane.ini").ToString(), "navy");
}

TEST_F(HostCoreTest, WritelogAppendsTimestampedLinesToTheLogFile) {
  HsCall("writelog", "Corvane", "InitHW Line 40 Type mismatch");
  HsCall("writelog", "Web Log", "two\nlines");
  std::string file = testing::ReadText(site.path() / "logs" / "host.log");
  // The leading newline requires an earlier line in the file, so this also shows that the entry
  // was appended behind what the start had logged.
  EXPECT_THAT(file, ::testing::ContainsRegex(
                        "\n[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Corvane InitHW Line 40 Type mismatch\n"));
  // A line break inside the text becomes a space in the file, keeping one entry to one line; the
  // copy in memory keeps the break.
  EXPECT_THAT(file, HasSubstr(" Web Log two lines\n"));
  auto recent = core->RecentLog(2);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].type, "Corvane");
  EXPECT_EQ(recent[1].text, "two\nlines");
}

TEST_F(HostCoreTest, BothDeviceWalksAndTheDeviceMembers) {
  // The enumerator of newer hosts.
  std::vector<std::string> walked;
  core->RunOnApartment([&] {
    Variant e = Call(Hs(), "GetDeviceEnumerator");
    while (!Call(e, "Finished").ToBool()) {
      EXPECT_FALSE(Call(e, "CountChanged").ToBool());
      Variant d = Call(e, "GetNext");
      walked.push_back(Call(d, "hc").ToString() + Call(d, "dc").ToString() + " " + Call(d, "location").ToString() +
                       "/" + Call(d, "Name").ToString() + (Call(d, "can_dim").ToBool() ? " dim" : ""));
    }
    EXPECT_FALSE(Call(e, "GetNext").AsObject());  // Nothing after the end
  });
  EXPECT_THAT(walked, ElementsAre("A1 Living Room/Floor Lamp dim", "A2 Living Room/Television",
                                  "B12 Hall/Stair Light dim"));
  // The numbered list of older hosts.
  EXPECT_EQ(HsCall("DeviceCount"), Variant(int16_t{3}));
  // The numbered list counts from 1: with three devices 3 is the last one, and both 0 and 4 are
  // errors.
  EXPECT_EQ(Call(HsCall("GetDevice", int16_t{3}), "Name").ToString(), "Stair Light");
  EXPECT_THROW(HsCall("GetDevice", int16_t{0}), automation::Error);
  EXPECT_THROW(HsCall("GetDevice", int16_t{4}), automation::Error);
  struct Case {
    const char* code;
    int32_t status;
  } statuses[] = {{"A1", 2}, {"A2", 3}, {"B12", 4}, {"b12", 4}, {"C1", 17}, {"", 17}, {"A1:Lamp", 17}};
  // An address that is not listed, is empty or has something added gives 17 instead of an error,
  // while the case of the house letter does not matter.
  for (const auto& c : statuses) EXPECT_EQ(HsCall("DeviceStatus", c.code), Variant(c.status)) << c.code;
}

TEST_F(HostCoreTest, AnEnumeratorNoticesACountChangeWithoutStartingOver) {
  core->RunOnApartment([&] {
    Variant e = Call(Hs(), "GetDeviceEnumerator");
    Call(e, "GetNext");
    WriteSettled(site.path() / "config" / "devices.txt", std::string(kDevices) + "C1 | no | off | Porch | Light\n");
    EXPECT_TRUE(core->CheckDevicesFile());
    EXPECT_TRUE(Call(e, "CountChanged").ToBool());
    int rest = 0;
    while (!Call(e, "Finished").ToBool()) {
      Call(e, "GetNext");
      ++rest;
    }
    // One of three devices was taken before the list grew to four, so two are left; a walk over
    // the new list would have given three.
    EXPECT_EQ(rest, 2);  // the walk ends with the devices it started with
  });
}

TEST_F(HostCoreTest, StatusEventsReachListenersWhoseMaskHasBitFour) {
  core->RunOnApartment([&] {
    for (int16_t mask : {1, 4, 32, 5, 36}) Call(Hs(), "RegisterEventCB", mask, Listener(st, std::to_string(mask)));
    Call(Hs(), "ExecX10", "b12", "dim", int16_t{70});
  });
  std::vector<std::string> who;
  for (const auto& e : st->events) who.push_back(e.listener);
  // 4, 5 (4 + 1) and 36 (32 + 4) contain the value 4, while 1 and 32 do not. Listeners are served
  // in the order they registered.
  EXPECT_THAT(who, ElementsAre("plugin", "4", "5", "36"));
  const auto& p = st->events[0].parms.Elements();
  ASSERT_EQ(p.size(), 4u);
  // This 4 is the kind of event; the 4 in the last element is the status dim. B12 was dim already,
  // at 40, so the event is sent even though the status number stays the same. The level is not
  // among the four elements and is read from the device instead.
  EXPECT_EQ(p[0], Variant(int32_t{4}));
  EXPECT_EQ(p[1], Variant("12"));
  EXPECT_EQ(p[2], Variant("B"));
  EXPECT_EQ(p[3], Variant(int32_t{4}));
  EXPECT_EQ(HsCall("DeviceStatus", "B12"), Variant(int32_t{4}));
  EXPECT_THAT(core->Devices()[2].level, 70);
}

TEST_F(HostCoreTest, ThePlugInsOwnSwitchingIsReportedBeforeExecX10Returns) {
  core->RunOnApartment([&] {
    st->in_work = true;
    Call(Hs(), "ExecX10", "A1", "OFF", int16_t{0});
    ASSERT_EQ(st->events.size(), 1u);  // already here, inside the call
    EXPECT_TRUE(st->events[0].inside_work);
    EXPECT_EQ(st->events[0].parms.Elements()[3], Variant(int32_t{3}));
    // An address without a device can still be driven; its status is reported.
    Call(Hs(), "ExecX10", "C7", "on", int16_t{100});
    ASSERT_EQ(st->events.size(), 2u);
    EXPECT_EQ(st->events[1].parms.Elements()[2], Variant("C"));
    EXPECT_EQ(st->events[1].parms.Elements()[3], Variant(int32_t{2}));
    // An unknown command is refused before anything is reported, so the count of events stays at
    // two.
    EXPECT_THROW(Call(Hs(), "ExecX10", "A1", "explode", int16_t{0}), automation::Error);
    EXPECT_EQ(st->events.size(), 2u);
    st->in_work = false;
  });
}

TEST_F(HostCoreTest, OutsideEventsWaitUntilTheWorkBeingDoneIsFinished) {
  core->RunOnApartment([&] {
    st->in_work = true;
    // Switched from the host's own page, on another thread and on this one.
    std::thread page([&] { core->ExecX10("A1", "off", 0); });
    // The join happens while the apartment thread is busy with this very work item. ExecX10 on the
    // core must therefore return without waiting for that thread, or the two would block each
    // other forever.
    page.join();
    core->ExecX10("A2", "on", 0);
    // A device list change, too.
    WriteSettled(site.path() / "config" / "devices.txt", std::string(kDevices) + "C1 | no | off | Porch | Light\n");
    EXPECT_TRUE(core->CheckDevicesFile());
    // Leaves time for an event delivered too early from another thread to show up before the list
    // is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(st->events.empty());
    EXPECT_EQ(core->Devices()[0].status, 3);  // the device itself is switched at once
    st->in_work = false;
  });
  Settle();
  ASSERT_EQ(st->events.size(), 3u);
  for (const auto& e : st->events) EXPECT_FALSE(e.inside_work);
  EXPECT_EQ(st->events[0].parms.Elements()[2], Variant("A"));
  EXPECT_EQ(st->events[1].parms.Elements()[1], Variant("2"));
  // The list change arrives last, behind the two switchings, in the order in which they were made.
  EXPECT_EQ(st->events[2].parms.Elements()[0], Variant(int32_t{32}));
  EXPECT_THROW(core->ExecX10("C9", "on", 0), automation::Error);  // the host's page needs a listed device
}

TEST_F(HostCoreTest, DeviceListChangesAreConfigurationEvents) {
  core->RunOnApartment([&] { Call(Hs(), "RegisterEventCB", int16_t{32}, Listener(st, "config")); });
  // Switches A2 away from the off in its file, for the check at the end of each step. The status
  // event this causes is delivered and cleared first, so that the steps see only their own events.
  core->ExecX10("A2", "on", 0);
  Settle();
  st->events.clear();
  const fs::path file = site.path() / "config" / "devices.txt";
  // The steps build on each other: each text is compared with the one before it. Changed states or
  // comments give no event; a changed name, an added device or a removed one does.
  struct Step {
    const char* what;
    std::string text;
    bool event;
  } steps[] = {
      {"a starting state only", "A1 | yes | off | Living Room | Floor Lamp\nA2 | no | on | Living Room | Television\n"
                                "B12| yes | on | Hall | Stair Light\n", false},
      {"a rename", "A1 | yes | on | Living Room | Lamp\nA2 | no | off | Living Room | Television\n"
                   "B12| yes | dim 40 | Hall | Stair Light\n", true},
      {"an addition", "A1 | yes | on | Living Room | Lamp\nA2 | no | off | Living Room | Television\n"
                      "B12| yes | dim 40 | Hall | Stair Light\nD4 | no | off | Attic | Fan\n", true},
      {"a removal", "A1 | yes | on | Living Room | Lamp\nA2 | no | off | Living Room | Television\n", true},
      {"only a comment", "# hi\nA1 | yes | on | Living Room | Lamp\nA2 | no | off | Living Room | Television\n",
       false},
  };
  for (const auto& s : steps) {
    WriteSettled(file, s.text);
    // True means that the file had changed and was read again, not that an event followed: the
    // first and last steps expect true and no event.
    EXPECT_TRUE(core->CheckDevicesFile()) << s.what;
    EXPECT_FALSE(core->CheckDevicesFile()) << s.what;  // nothing new the second time
    Settle();
    // The plug-in's mask 36 shares the bit 32 too.
    std::vector<std::string> who;
    for (const auto& e : st->events) {
      who.push_back(e.listener);
      EXPECT_EQ(e.parms.Elements()[0], Variant(int32_t{32}));
    }
    const std::vector<std::string> expected =
        s.event ? std::vector<std::string>{"plugin", "config"} : std::vector<std::string>{};
    EXPECT_EQ(who, expected) << s.what;
    st->events.clear();
    // From the second step on the file says off for A2, yet its status stays 2, because the state
    // column is only a starting state for a device the host already knows.
    EXPECT_EQ(core->Devices()[1].status, 2) << "A2 keeps the state it was switched to, " << s.what;
  }
}

}  // namespace
}  // namespace corvane::host
