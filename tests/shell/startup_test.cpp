/*
 * Tests starting and stopping the plugin through InitIO and ShutdownIO. InitIO loads the settings,
 * builds the device table, registers the event listener and sets IOStarted, logging or ignoring
 * what fails on the way. It reaches the host through the interface that RegisterCallback stored,
 * so the fixture registers first. IOStarted lives in the shared state and turns later InitIO calls
 * into no-ops, whichever object they come through. ShutdownIO releases the table and the queue but
 * leaves that flag and the listener as they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/device_table.h"
#include "support/fake_platform.h"
#include "shell/hspi.h"
#include "shell/listener.h"
#include "shell/shell_test_util.h"
#include "support/fake_host.h"

namespace corvane {
namespace {

using automation::Call;
using automation::MakeRef;
using testing::FakeHost;
using testing::LogEntry;

// Used both for the fixture's host and for the run that finds the expected calls, which have to
// see the same devices to agree.
std::vector<testing::FakeDevice> SomeDevices() {
  return {{"A", "1", "Hall", "Lamp", true}, {"B", "3", "Den", "Fan", false}};
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.devices = SomeDevices();
    Call(plugin_, "RegisterCallback", host_.frm());
    // Drops the traffic of the registration, so that the tests can compare calls and log entries
    // with what InitIO alone produces.
    host_.calls.clear();
    host_.log.clear();
  }

  testing::RecordingPlatform platform_;
  platform::ScopedPlatform scoped_{platform_};
  FakeHost host_;
  PluginState st_;
  Variant plugin_{MakeRef<hspi>(st_)};
};

TEST_F(StartupTest, InitIOLoadsSettingsBuildsTheTableAndRegistersTheListener) {
  host_.SetIni("Corvane.ini", "General", "Refresh", "5");
  Variant r = Call(plugin_, "InitIO", int32_t{0});
  EXPECT_EQ(r, Variant(""));
  // The host gets an actual empty string here, where RegisterCallback and ShutdownIO return Empty.
  EXPECT_EQ(r.type(), automation::VarType::String);

  EXPECT_TRUE(st_.host.IOStarted);
  EXPECT_EQ(st_.settings.RefreshSeconds, 5);
  EXPECT_TRUE(st_.settings.FullRedrawNeeded);
  ASSERT_TRUE(st_.changeLog.entries());
  EXPECT_EQ(st_.changeLog.entries()->Count(), 0);
  // The order is settings, table, listener. The table's calls are not spelled out but measured by
  // GridCalls, with HostV2 true as the registration left it.
  EXPECT_EQ(host_.calls, testing::Concat({testing::Repeat("GetIniSetting", 5), testing::GridCalls(true, SomeDevices()),
                                          {"RegisterEventCB"}}));
  EXPECT_TRUE(host_.log.empty());

  ASSERT_TRUE(st_.listener.CommAndTimer);
  EXPECT_EQ(st_.listener.CommAndTimer->TypeName(), "Form1");
  ASSERT_EQ(host_.listeners.size(), 1u);
  EXPECT_EQ(host_.listeners[0].first, 36);
  EXPECT_EQ(host_.listeners[0].second, Variant(st_.listener.CommAndTimer));
}

TEST_F(StartupTest, ASecondInitIODoesNothing) {
  Call(plugin_, "InitIO", int32_t{0});
  Ref<automation::Object> listener = st_.listener.CommAndTimer;
  auto queue = st_.changeLog.entries();
  host_.calls.clear();
  // Would show up as 77 if the settings were read again; they have to stay at the default of 10.
  host_.SetIni("Corvane.ini", "General", "Refresh", "77");
  // InitHW raises this flag, so finding it still clear shows that InitHW did not run.
  st_.settings.FullRedrawNeeded = false;

  EXPECT_EQ(Call(plugin_, "InitIO", int32_t{0}), Variant(""));
  // Another object on the same state is started as well.
  EXPECT_EQ(Call(Variant(MakeRef<hspi>(st_)), "InitIO", int32_t{0}), Variant(""));

  EXPECT_TRUE(host_.calls.empty());  // no settings read, no second registration
  EXPECT_EQ(host_.listeners.size(), 1u);
  EXPECT_EQ(st_.listener.CommAndTimer, listener);
  EXPECT_EQ(st_.changeLog.entries(), queue);
  EXPECT_EQ(st_.settings.RefreshSeconds, 10);
  EXPECT_FALSE(st_.settings.FullRedrawNeeded);
}

// A text that is not a number starts the plugin just as well, since the argument is not converted.
TEST_F(StartupTest, InitIOAcceptsAnyPortArgument) {
  EXPECT_EQ(Call(plugin_, "InitIO", "not a port"), Variant(""));
  EXPECT_TRUE(st_.host.IOStarted);
  EXPECT_EQ(host_.listeners.size(), 1u);
}

// With a host present the error can be logged, so unlike LoadListener without a host nothing
// reaches the caller, and the start counts as done.
TEST_F(StartupTest, AFailingRegistrationIsLoggedAndTheListenerStaysLoaded) {
  host_.failing.insert("registereventcb");
  EXPECT_EQ(Call(plugin_, "InitIO", int32_t{0}), Variant(""));
  EXPECT_EQ(host_.log,
            (std::vector<LogEntry>{{"Corvane", "CommAndTimer_FormLoad Line 10 Fake host failure in RegisterEventCB"}}));
  EXPECT_TRUE(st_.listener.CommAndTimer);
  EXPECT_TRUE(host_.listeners.empty());
  EXPECT_TRUE(st_.host.IOStarted);
}

// InitHW logs the bad value at step 20 and carries on, so the queue exists and the listener is
// registered as usual.
TEST_F(StartupTest, FailingSettingsStillStartTheComponent) {
  host_.SetIni("Corvane.ini", "General", "Refresh", "abc");
  EXPECT_EQ(Call(plugin_, "InitIO", int32_t{0}), Variant(""));
  EXPECT_EQ(host_.log, (std::vector<LogEntry>{{"Corvane", "InitHW Line 20 Type mismatch"}}));
  EXPECT_TRUE(st_.host.IOStarted);
  EXPECT_TRUE(st_.changeLog.entries());
  EXPECT_EQ(host_.listeners.size(), 1u);
}

// The steps fail for want of a host and InitIO drops their errors. Registration has to come first,
// because IOStarted is set here as well and InitIO does nothing once it is.
TEST(InitIO, BeforeRegistrationErrorsAreIgnored) {
  PluginState st;
  Variant plugin(MakeRef<hspi>(st));
  EXPECT_EQ(Call(plugin, "InitIO", int32_t{0}), Variant(""));
  EXPECT_TRUE(st.host.IOStarted);
  EXPECT_TRUE(st.listener.CommAndTimer);  // loaded, but registered nowhere
  EXPECT_FALSE(st.changeLog.entries());   // InitHW stopped at its failed log entry
  EXPECT_FALSE(st.err.pending);
}

TEST_F(StartupTest, ShutdownIOReleasesTheTableAndTheQueueOnly) {
  Call(plugin_, "InitIO", int32_t{0});
  // Fills the table's parts by hand so that there is certain to be something for ShutdownIO to
  // release.
  st_.grid.rsHouse = std::vector<std::string>{"A"};
  st_.grid.SetColumns({{1, "01"}});
  st_.grid.colDevices = MakeRef<automation::Collection>();
  Ref<automation::Object> listener = st_.listener.CommAndTimer;
  host_.calls.clear();

  EXPECT_TRUE(Call(plugin_, "ShutdownIO").IsEmpty());

  EXPECT_FALSE(st_.grid.rsHouse);
  EXPECT_FALSE(st_.grid.rsUnit);
  EXPECT_FALSE(st_.grid.colDevices);
  EXPECT_FALSE(st_.changeLog.entries());
  // Stays set, which is why the InitIO further down returns at once and leaves the table and queue
  // empty.
  EXPECT_TRUE(st_.host.IOStarted);
  EXPECT_EQ(st_.listener.CommAndTimer, listener);
  EXPECT_EQ(host_.listeners.size(), 1u);  // still registered
  EXPECT_TRUE(host_.calls.empty());

  // A later InitIO in the same process does not rebuild them.
  EXPECT_EQ(Call(plugin_, "InitIO", int32_t{0}), Variant(""));
  // With the queue gone and the listener still registered, a status change arriving now is logged
  // and dropped.
  EXPECT_FALSE(st_.changeLog.entries());
  EXPECT_FALSE(st_.grid.rsHouse);
  EXPECT_TRUE(host_.calls.empty());

  // Shutting down twice is harmless.
  EXPECT_TRUE(Call(plugin_, "ShutdownIO").IsEmpty());
}

}  // namespace
}  // namespace corvane
