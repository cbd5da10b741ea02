// The host core with the real plug-in: hspi_Corvane.so loaded by file, a
// site made from the demo site, start-up, page requests, events, shut-down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "automation/dispatch.h"
#include "host/host_core.h"
#include "host/host_test_util.h"
#include "host/plugin_requests.h"

#if defined(CORVANE_COMPONENT_PATH) && defined(CORVANE_SOURCE_DIR)

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using automation::Args;
using automation::Call;
using automation::FunctionObject;
using automation::MakeRef;
using automation::Variant;
using testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

using testing::Values;

class ComponentTest : public ::testing::Test {
 protected:
  ComponentTest() {
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", site.path(), fs::copy_options::recursive);
    options.site = site.path();
    options.plugin = CORVANE_COMPONENT_PATH;
    options.web_dir = fs::path(CORVANE_SOURCE_DIR) / "web";
    options.watch_interval = std::chrono::milliseconds(0);
    options.console = nullptr;
  }

  std::string Page(HostCore& core, const std::string& client_action) {
    std::string text;
    core.RunOnApartment([&] {
      Values query;
      if (!client_action.empty()) query["ClientAction"] = client_action;
      text = Call(core.Plugin(), "DeviceGridAsp", testing::Request(query), testing::Response(redirects)).ToString();
    });
    return text;
  }

  static std::string LogText(HostCore& core) {
    std::string all;
    for (const auto& e : core.RecentLog(1000)) all += e.type + " " + e.text + "\n";
    return all;
  }

  TempFolder site;
  HostOptions options;
  std::vector<std::string> redirects;
};

TEST_F(ComponentTest, StartsServesSwitchesAndUnloads) {
  HostCore core(options);
  core.StartPlugin(8080);
  std::string log = LogText(core);
  EXPECT_THAT(log, HasSubstr("Corvane Version 1.2.0 Registered with Homeseer\n"));
  EXPECT_THAT(core.Menus(), ::testing::ElementsAre("Corvane: Device Grid"));
  EXPECT_THAT(log, HasSubstr("Event callback registered with mask 36"));

  // The full screen: one LED per cell, coloured by the device states.
  std::string screen = Page(core, "xx");
  EXPECT_THAT(screen, HasSubstr("/Corvane/led-green.gif"));   // A1 on
  EXPECT_THAT(screen, HasSubstr("/Corvane/led-red.gif"));     // A3 off
  EXPECT_THAT(screen, HasSubstr("/Corvane/led-yellow.gif"));  // A2 dimmed
  EXPECT_THAT(screen, HasSubstr("/Corvane/led-ltBlue.gif"));  // C8 unknown
  EXPECT_THAT(screen, HasSubstr("A1:Living Room Floor Lamp"));
  EXPECT_THAT(screen, HasSubstr("B12:Hall Stair Light"));

  // A poll with nothing new changes nothing.
  std::string quiet = Page(core, "p");
  EXPECT_THAT(quiet, Not(HasSubstr("led-")));

  // Switched from outside the plug-in: the event reaches it and the next
  // poll re-colours that LED (A1 is the first cell).
  core.ExecX10("A1", "off", 0);
  std::string poll = Page(core, "p");
  EXPECT_THAT(poll, HasSubstr("I0"));
  EXPECT_THAT(poll, HasSubstr("led-red.gif"));
  EXPECT_EQ(core.Devices()[0].status, kStatusOff);

  // A click: the plug-in switches through ExecX10 and its own event comes
  // back in the answer to the click. A4 (dimmable, off) steps to dim.
  std::string click = Page(core, "A4:Dining Room Chandelier");
  EXPECT_THAT(click, HasSubstr("led-yellow.gif"));
  EXPECT_EQ(core.Devices()[3].status, kStatusDimmed);
  EXPECT_EQ(core.Devices()[3].level, 50);
  EXPECT_TRUE(redirects.empty());

  // A device added to the running host: the configuration change reaches
  // the plug-in, whose next frameset request rebuilds the table.
  testing::WriteSettled(site.path() / "config" / "devices.txt",
                        testing::ReadText(site.path() / "config" / "devices.txt") +
                            "E5 | yes | on | Attic | Work Light\n");
  EXPECT_TRUE(core.CheckDevicesFile());
  std::string offer = Page(core, "xx");
  EXPECT_THAT(offer, Not(HasSubstr("E5:Attic Work Light")));
  EXPECT_THAT(offer, HasSubstr("Rebuild Grid"));
  EXPECT_THAT(Page(core, ""), HasSubstr("frame"));
  EXPECT_THAT(Page(core, "xx"), HasSubstr("E5:Attic Work Light"));

  // The plug-in is started once per process (its IOStarted stays set), so
  // every step lives in this one test.
  EXPECT_EQ(core.Shutdown(), 0);
  EXPECT_THAT(LogText(core), HasSubstr("DllCanUnloadNow answered 0: the plug-in can unload"));
}

}  // namespace
}  // namespace corvane::host

#endif
