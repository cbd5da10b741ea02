// The device table with a back-end: switches go out first, heard functions
// come in as status changes; and the settings that choose it all.
#include "host/device_hub.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <thread>

#include "host/backends/fake_mochad.h"
#include "host/backends/loop_util.h"
#include "host/host_test_util.h"
#include "support/errors.h"

using corvane::testing::ErrorNumberOf;

namespace corvane::host {
namespace {

using namespace std::chrono_literals;
using backends::testing::FakeMochad;
using backends::testing::RunFor;
using backends::testing::RunUntil;
using testing::TempFolder;
using testing::WriteText;

std::shared_ptr<DeviceStore> Store(bool unknown = false) {
  auto store = std::make_shared<DeviceStore>();
  auto parsed = ParseDeviceList(
      "A1 | yes | on  | Living Room | Floor Lamp\n"
      "A2 | no  | on  | Living Room | Television\n"
      "A3 | yes | off | Hall        | Hall Light\n"
      "A20| no  | off | Attic       | Fan\n"
      "B1 | yes | off | Bedroom     | Bed Lamp\n"
      "P16| no  | off | Nowhere     | Marker\n");
  if (unknown)
    for (auto& e : parsed.devices) e.status = kStatusUnknown;
  store->Replace(parsed.devices);
  return store;
}

std::string StateOfCode(const DeviceStore& store, const std::string& code) {
  for (const auto& v : store.Views()) {
    if (v.house_code + v.unit_code != code) continue;
    if (v.status == kStatusDimmed) return "dim " + std::to_string(v.level);
    return v.status == kStatusOn ? "on" : v.status == kStatusOff ? "off" : "unknown";
  }
  return "none";
}

class DeviceHubTest : public ::testing::Test {
 protected:
  std::unique_ptr<DeviceHub> Hub(DeviceHubSettings settings) {
    DeviceHub::Hooks hooks;
    hooks.log = [this](const std::string& type, const std::string& text) { log_.push_back(type + ": " + text); };
    hooks.heard = [this](const SwitchResult& r) { events_.push_back(r.house + r.unit + "=" + std::to_string(r.status)); };
    return std::make_unique<DeviceHub>(io_, store_, std::move(settings), std::move(hooks));
  }
  std::unique_ptr<DeviceHub> MochadHub() {
    DeviceHubSettings s;
    s.backend = DeviceHubSettings::Backend::kMochad;
    s.mochad.connection.port = daemon_.port();
    s.mochad.connection.retry_min = 50ms;
    auto hub = Hub(s);
    hub->Start();
    EXPECT_TRUE(RunUntil(io_, [&] { return !daemon_.received().empty(); }));
    return hub;
  }

  boost::asio::io_context io_;
  FakeMochad daemon_{io_};
  std::shared_ptr<DeviceStore> store_ = Store(true);
  std::vector<std::string> log_;
  std::vector<std::string> events_;
};

TEST_F(DeviceHubTest, SimulatedDevicesSwitchInTheTable) {
  store_ = Store();
  auto hub = Hub({});
  hub->Start();
  EXPECT_TRUE(hub->KeepsListedStates());
  SwitchResult r = hub->Switch("A20", "on", 100, true);
  EXPECT_EQ(r.status, kStatusOn);
  EXPECT_EQ(StateOfCode(*store_, "A20"), "on");
  EXPECT_EQ(hub->StatusLines(),
            (std::vector<std::string>{"Devices: simulated devices from the device list", "MQTT: off"}));
  EXPECT_EQ(ErrorNumberOf([&] { hub->Switch("A5", "on", 100, true); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { hub->Switch("A1", "toggle", 0, true); }), 5);
}

TEST_F(DeviceHubTest, SwitchesGoToMochadFirst) {
  auto hub = MochadHub();
  EXPECT_FALSE(hub->KeepsListedStates());
  EXPECT_EQ(hub->Switch("A1", "dim", 50, true).status, kStatusDimmed);
  EXPECT_EQ(hub->Switch("b1", "on", 100, true).status, kStatusOn);
  // An address without a device can be driven by the plug-in.
  EXPECT_FALSE(hub->Switch("C9", "off", 0, false).has_device);
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 5; }));
  EXPECT_EQ(daemon_.received(),
            (std::vector<std::string>{"rftopl 0", "pl A1 on", "pl A1 dim 16", "pl B1 on", "pl C9 off"}));
  EXPECT_EQ(StateOfCode(*store_, "A1"), "dim 50");
  RunFor(io_, 100ms);
  EXPECT_TRUE(events_.empty()) << "the echoes of the host's own commands were taken for news";
}

TEST_F(DeviceHubTest, ASwitchFromAnotherThreadGoesOutOnTheLoop) {
  auto hub = MochadHub();
  SwitchResult r;
  std::thread page([&] { r = hub->Switch("A3", "on", 100, true); });
  page.join();
  EXPECT_EQ(r.status, kStatusOn);
  EXPECT_EQ(StateOfCode(*store_, "A3"), "on");  // the table at once, the line on the loop
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 2; }));
  EXPECT_EQ(daemon_.received()[1], "pl A3 on");
}

TEST_F(DeviceHubTest, WhatMochadCannotTakeChangesNothing) {
  auto hub = MochadHub();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_[0].rfind("X10: A20 is never sent to mochad: ", 0), 0u) << log_[0];
  hub->DevicesReplaced();
  for (int i = 0; i < 2; ++i) {
    try {
      hub->Switch("A20", "on", 100, true);
      ADD_FAILURE() << "A20 was switched";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), 5);
      EXPECT_NE(e.description().find("A20 on was not sent"), std::string::npos) << e.description();
    }
  }
  EXPECT_EQ(StateOfCode(*store_, "A20"), "unknown");
  int notes = 0;
  for (const auto& l : log_) notes += l.find("A20 is never sent to mochad") != std::string::npos;
  EXPECT_EQ(notes, 1);

  daemon_.GoAway();
  ASSERT_TRUE(RunUntil(io_, [&] { return hub->StatusLines()[0].find("not connected") != std::string::npos; }));
  EXPECT_EQ(ErrorNumberOf([&] { hub->Switch("A1", "on", 100, true); }), 5);
  EXPECT_EQ(StateOfCode(*store_, "A1"), "unknown");
}

TEST_F(DeviceHubTest, HeardFunctionsChangeTheTableAndRaiseEvents) {
  auto hub = MochadHub();
  struct Step {
    std::vector<std::string> lines;
    std::vector<std::string> events;
    std::vector<std::string> states;  // A1 A2 A3 B1
  } steps[] = {
      {{"Rx PL HouseUnit: A1", "Rx PL HouseUnit: A3", "Rx PL House: A Func: On"},
       {"A1=2", "A3=2"},
       {"on", "unknown", "on", "unknown"}},
      {{"Rx PL House: A Func: Dim(16)"}, {"A1=4", "A3=4"}, {"dim 48", "unknown", "dim 48", "unknown"}},
      {{"Rx RF HouseUnit: B1 Func: On"}, {"B1=2"}, {"dim 48", "unknown", "dim 48", "on"}},
      {{"Rx PL House: A Func: All lights off"}, {"A1=3", "A3=3"}, {"off", "unknown", "off", "on"}},
      {{"Rx PL House: A Func: All lights on"}, {"A1=2", "A3=2"}, {"on", "unknown", "on", "on"}},
      {{"Rx PL House: A Func: All units off"}, {"A1=3", "A2=3", "A3=3"}, {"off", "off", "off", "on"}},
      // An appliance module ignores a dim; a unit nobody lists is nobody's.
      {{"Rx PL HouseUnit: A2", "Rx PL HouseUnit: A9", "Rx PL House: A Func: Dim(5)"}, {}, {"off", "off", "off", "on"}},
      {{"Tx PL HouseUnit: B1", "Tx PL House: B Func: Off"}, {"B1=3"}, {"off", "off", "off", "off"}},
  };
  bool marker_on = false;
  for (const auto& step : steps) {
    events_.clear();
    for (const auto& line : step.lines) daemon_.Report(line);
    // A marker device switched after the step: once it arrives, the step has.
    marker_on = !marker_on;
    const std::string marker = marker_on ? "P16=2" : "P16=3";
    daemon_.Report("Rx PL HouseUnit: P16");
    daemon_.Report(marker_on ? "Rx PL House: P Func: On" : "Rx PL House: P Func: Off");
    ASSERT_TRUE(RunUntil(io_, [&] { return !events_.empty() && events_.back() == marker; }));
    events_.pop_back();
    EXPECT_EQ(events_, step.events) << step.lines[0];
    std::vector<std::string> states;
    for (const char* code : {"A1", "A2", "A3", "B1"}) states.push_back(StateOfCode(*store_, code));
    EXPECT_EQ(states, step.states) << step.lines[0];
  }
  bool logged = false;
  for (const auto& l : log_) logged = logged || l == "X10: B1 on: status 2 (Rx RF On)";
  EXPECT_TRUE(logged);
}

TEST(DeviceHubSettingsTest, ReadsTheSite) {
  struct Case {
    const char* name;
    const char* ini;
    const char* password_file;  // written to config/mqtt.pw when set
    std::function<void(const DeviceHubSettings&)> check;
  } cases[] = {
      {"nothing: simulated, no MQTT", "", nullptr,
       [](const DeviceHubSettings& s) {
         EXPECT_EQ(s.backend, DeviceHubSettings::Backend::kSimulated);
         EXPECT_FALSE(s.mqtt);
         EXPECT_TRUE(s.problems.empty());
         EXPECT_EQ(s.mochad.connection.host, "127.0.0.1");
         EXPECT_EQ(s.mochad.connection.port, 1099);
       }},
      {"mochad", "[Devices]\nBackend = Mochad\nMochadHost=x10.local\nMochadPort=2000\nDimMethod=xdim\n", nullptr,
       [](const DeviceHubSettings& s) {
         EXPECT_EQ(s.backend, DeviceHubSettings::Backend::kMochad);
         EXPECT_EQ(s.mochad.connection.host, "x10.local");
         EXPECT_EQ(s.mochad.connection.port, 2000);
         EXPECT_EQ(s.mochad.route.dim_method, backends::DimMethod::kExtended);
         EXPECT_TRUE(s.problems.empty());
       }},
      {"bad values fall back and are named", "[Devices]\nBackend=zwave\nMochadPort=70000\nDimMethod=fast\n", nullptr,
       [](const DeviceHubSettings& s) {
         EXPECT_EQ(s.backend, DeviceHubSettings::Backend::kSimulated);
         EXPECT_EQ(s.mochad.connection.port, 1099);
         EXPECT_EQ(s.mochad.route.dim_method, backends::DimMethod::kSteps);
         EXPECT_EQ(s.problems.size(), 3u);
       }},
      {"mqtt", "[MQTT]\nBroker=broker.lan\nPort=8883\nUser=ha\nPasswordFile=mqtt.pw\nTopicBase=home/x10\n", "secret\n",
       [](const DeviceHubSettings& s) {
         ASSERT_TRUE(s.mqtt);
         EXPECT_EQ(s.mqtt->host, "broker.lan");
         EXPECT_EQ(s.mqtt->port, 8883);
         EXPECT_EQ(s.mqtt->user, "ha");
         EXPECT_EQ(s.mqtt->password, "secret");
         EXPECT_EQ(s.mqtt->base, "home/x10");
         EXPECT_EQ(s.mqtt->discovery_prefix, "homeassistant");
       }},
      {"a password in settings.ini is not used", "[MQTT]\nBroker=b\nPassword=secret\n", nullptr,
       [](const DeviceHubSettings& s) {
         ASSERT_TRUE(s.mqtt);
         EXPECT_EQ(s.mqtt->password, "");
         ASSERT_EQ(s.problems.size(), 1u);
         EXPECT_EQ(s.problems[0].find("secret"), std::string::npos);
       }},
      {"an unreadable password file turns MQTT off", "[MQTT]\nBroker=b\nPasswordFile=missing.pw\n", nullptr,
       [](const DeviceHubSettings& s) {
         EXPECT_FALSE(s.mqtt);
         EXPECT_EQ(s.problems.size(), 1u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteText(dir.path() / "settings.ini", c.ini);
    if (c.password_file) WriteText(dir.path() / "mqtt.pw", c.password_file);
    IniStore ini(dir.path());
    c.check(ReadDeviceHubSettings(ini, dir.path()));
  }
}

}  // namespace
}  // namespace corvane::host
