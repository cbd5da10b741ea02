/*
 * Tests RegisterCallback of the hspi object, the call in which the host hands itself to the
 * plugin. The method asks the passed object for the host interface, stores both in the shared
 * state, derives HostV2 from the host's version, logs a notice and finally registers a menu entry
 * if ShowInMenu allows it. Its steps fail in different ways: a failing version read or notice is
 * skipped, a failing menu step is logged, and a missing interface brings up a message box and
 * fails the call. FakeHost records calls, log entries and menus in order, and RecordingPlatform
 * catches the message boxes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "shell/hspi.h"
#include "shell/shell_test_util.h"
#include "support/fake_host.h"

namespace corvane {
namespace {

using automation::Call;
using automation::MakeRef;
using testing::ErrorNumberOf;
using testing::FakeHost;
using testing::LogEntry;

using Menus = std::vector<std::pair<std::string, std::string>>;
const LogEntry kNotice{"Corvane", "Version 1.2.0 Registered with Homeseer"};
const Menus kMenu{{"Corvane", "Device Grid"}};

class RegisterCallbackTest : public ::testing::Test {
 protected:
  Variant Register() { return Call(plugin_, "RegisterCallback", host_.frm()); }

  testing::RecordingPlatform platform_;
  // Declared after platform_, so it is built from a live object and destroyed before that object.
  platform::ScopedPlatform scoped_{platform_};
  FakeHost host_;
  PluginState st_;
  Variant plugin_{MakeRef<hspi>(st_)};
};

struct VersionCase {
  std::string version;
  bool host_v2;
};

TEST_F(RegisterCallbackTest, HostVersionDecidesHostV2) {
  const VersionCase cases[] = {
      {"2.5.0.0", true}, {"2", true},   {"9.1", true},  {"1.9", false}, {"1", false},
      {"10.0", false},   {"x2", false}, {" 2", false},  {"", false},    {"0.3", false},
  };
  for (const auto& c : cases) {
    // Running with both earlier values shows that the step writes false as well as true, and does
    // not merely leave a matching value in place.
    for (bool before : {false, true}) {
      SCOPED_TRACE("version \"" + c.version + "\", HostV2 before " + (before ? "set" : "clear"));
      FakeHost host;
      host.version = c.version;
      PluginState st;
      st.host.HostV2 = before;
      Variant plugin(MakeRef<hspi>(st));
      Variant r = Call(plugin, "RegisterCallback", host.frm());
      EXPECT_TRUE(r.IsEmpty());
      EXPECT_EQ(st.host.HostV2, c.host_v2);
      EXPECT_EQ(st.host.hs, host.hs());
      EXPECT_EQ(st.host.HostCallback, host.frm());
      // The list is compared in order. The interface comes first because the other calls go
      // through it, and the menu comes last because it depends on the setting read just before.
      EXPECT_EQ(host.calls,
                (std::vector<std::string>{"GetHSIface", "Version", "writelog", "GetIniSetting", "RegisterMenu"}));
      EXPECT_EQ(host.log, std::vector<LogEntry>{kNotice});
      EXPECT_EQ(host.menus, kMenu);
    }
  }
  EXPECT_TRUE(platform_.message_boxes.empty());
}

// An absent setting and an empty one are different cases: the absent one registers the menu
// without an error, while the empty text fails its conversion.
struct ShowInMenuCase {
  const char* name;
  std::optional<std::string> value;  // nothing: absent from Corvane.ini
  bool registered;
  std::vector<LogEntry> log;
};

TEST_F(RegisterCallbackTest, ShowInMenuDecidesTheMenuEntry) {
  // Numbers count as true unless they are zero, so "-1" registers the menu and "0.0" does not. The
  // words True and false are accepted in either case of letters.
  const ShowInMenuCase cases[] = {
      {"absent", std::nullopt, true, {kNotice}},
      {"1", "1", true, {kNotice}},
      {"0", "0", false, {kNotice}},
      {"-1", "-1", true, {kNotice}},
      {"0.0", "0.0", false, {kNotice}},
      {"True", "True", true, {kNotice}},
      {"false", "false", false, {kNotice}},
      // Not a boolean: the failure is logged and the failing test counts as true.
      {"abc", "abc", true, {kNotice, {"Corvane", "Register Callback  Line 70 Type mismatch"}}},
      {"empty", "", true, {kNotice, {"Corvane", "Register Callback  Line 70 Type mismatch"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    if (c.value) host.SetIni("Corvane.ini", "General", "ShowInMenu", *c.value);
    PluginState st;
    Variant plugin(MakeRef<hspi>(st));
    EXPECT_TRUE(Call(plugin, "RegisterCallback", host.frm()).IsEmpty());
    EXPECT_EQ(host.menus, c.registered ? kMenu : Menus{});
    EXPECT_EQ(host.log, c.log);
    // Writing the log entry used up the error, so nothing is left to turn up in a later entry.
    EXPECT_FALSE(st.err.pending);
  }
}

// Both entries say 0, one in the wrong file and one in the wrong section. The menu appears, so
// neither was read.
TEST_F(RegisterCallbackTest, ShowInMenuIsReadFromCorvaneIniOnly) {
  host_.SetIni("settings.ini", "General", "ShowInMenu", "0");
  host_.SetIni("Corvane.ini", "Settings", "ShowInMenu", "0");
  Register();
  EXPECT_EQ(host_.menus, kMenu);
}

TEST_F(RegisterCallbackTest, AFailingMenuRegistrationIsLogged) {
  // Names in failing are written in lower case, although the host's records show the member as
  // RegisterMenu.
  host_.failing.insert("registermenu");
  EXPECT_TRUE(Register().IsEmpty());
  // The setting was read without trouble at step 70, so the log names step 80, the registration
  // itself. The call still returns Empty.
  EXPECT_EQ(host_.log, (std::vector<LogEntry>{kNotice, {"Corvane", "Register Callback  Line 80 Fake host failure in RegisterMenu"}}));
}

TEST_F(RegisterCallbackTest, AFailingVersionReadIsSkipped) {
  host_.failing.insert("version");
  // Set beforehand so that a step which cleared the flag on failure would be noticed.
  st_.host.HostV2 = true;
  EXPECT_TRUE(Register().IsEmpty());
  EXPECT_TRUE(st_.host.HostV2);  // the failing step left it as it was
  EXPECT_EQ(host_.log, std::vector<LogEntry>{kNotice});
  EXPECT_EQ(host_.menus, kMenu);
}

// The notice is the entry that cannot be written, so its failure is dropped without a trace and
// the menu step still runs.
TEST_F(RegisterCallbackTest, AFailingNoticeIsSkipped) {
  host_.failing.insert("writelog");
  EXPECT_TRUE(Register().IsEmpty());
  EXPECT_EQ(host_.menus, kMenu);
  EXPECT_FALSE(st_.err.pending);
}

TEST_F(RegisterCallbackTest, AnErrorPendingBeforeDoesNotReachTheNotice) {
  st_.err.Set(automation::Error(automation::err::kOverflow), 50);
  Register();
  EXPECT_EQ(host_.log, std::vector<LogEntry>{kNotice});
}

// Without a host interface: the message box, then the menu step fails and so
// does its log entry, and the error goes back to the host.
TEST_F(RegisterCallbackTest, WithoutHostInterfaceShowsTheMessageAndFails) {
  struct Case {
    const char* name;
    bool hs_is_object;
    const char* failing;
  } cases[] = {{"GetHSIface answers no object", false, ""}, {"GetHSIface fails", true, "gethsiface"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingPlatform platform;
    platform::ScopedPlatform scoped(platform);
    FakeHost host;
    host.hs_is_object = c.hs_is_object;
    if (*c.failing) host.failing.insert(c.failing);
    PluginState st;
    st.host.HostV2 = true;
    Variant plugin(MakeRef<hspi>(st));
    EXPECT_NE(ErrorNumberOf([&] { Call(plugin, "RegisterCallback", host.frm()); }), 0);
    EXPECT_EQ(platform.message_boxes,
              (std::vector<std::pair<std::string, std::string>>{{"Unable to access HS interface", "hspi_Corvane"}}));
    // The version, log and menu steps need the interface, so none of them gets as far as the host.
    EXPECT_EQ(host.calls, std::vector<std::string>{"GetHSIface"});
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.menus.empty());
    // The passed object is stored even though no interface could be had from it.
    EXPECT_EQ(st.host.HostCallback, host.frm());
    EXPECT_TRUE(st.host.HostV2);  // not touched without a host
  }
}

TEST_F(RegisterCallbackTest, AFrmThatIsNoObjectFailsTheCall) {
  // Text has no members to call, so this takes the same path as a missing interface: message box
  // first, then the error.
  EXPECT_NE(ErrorNumberOf([&] { Call(plugin_, "RegisterCallback", Variant("frm")); }), 0);
  EXPECT_EQ(platform_.message_boxes.size(), 1u);
  EXPECT_NE(ErrorNumberOf([&] { Call(plugin_, "RegisterCallback"); }), 0);  // argument left out
  // The count rises from 1 to 2, so a call without its argument still enters the method and is not
  // turned away for its argument count.
  EXPECT_EQ(platform_.message_boxes.size(), 2u);
}

// The hspi objects keep what they learn in PluginState and not in themselves, so registering
// through one is enough for another to start up.
TEST_F(RegisterCallbackTest, TheStateIsSharedByEveryObjectOnIt) {
  Register();
  Variant second(MakeRef<hspi>(st_));
  EXPECT_EQ(st_.host.hs, host_.hs());
  // A second object on the same state sees the registration: InitIO reads
  // the settings through the stored host interface.
  EXPECT_EQ(Call(second, "InitIO", int32_t{0}), Variant(""));
  EXPECT_TRUE(st_.host.IOStarted);
  EXPECT_EQ(host_.listeners.size(), 1u);
}

}  // namespace
}  // namespace corvane
