// The device table with a back-end: switches go out first, heard functions
// come in as status changes; and the settings that choose it all.
#include "host/device_hub.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/backends/fake_mochad.h"
#include "host/backends/loop_util.h"
#include "host/backends/mqtt_broker.h"
#include "host/host_core.h"
#include "host/host_test_util.h"
#include "support/errors.h"
#include "support/layered_platform.h"

using corvane::testing::ErrorNumberOf;

namespace corvane::host {
namespace {

using namespace std::chrono_literals;
using backends::X10Function;
using backends::testing::Broker;
using backends::testing::FakeMochad;
using backends::testing::Probe;
using backends::testing::Retained;
using nlohmann::json;
using backends::testing::RunFor;
using backends::testing::RunUntil;
using testing::TempFolder;
using testing::ReadText;
using testing::WriteSettled;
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

TEST_F(DeviceHubTest, RadioAndPowerLineGoOutAsTheListSays) {
  store_ = std::make_shared<DeviceStore>();
  store_->Replace(ParseDeviceList(
                      "A1 | yes | unknown | Hall | Lamp\n"
                      "A2 | no  | unknown | Hall | Fan        |        | rf\n"
                      "A3 | yes | unknown | Hall | Short Lamp |        | dimsteps=16\n"
                      "B1 | yes | unknown | Den  | Radio Lamp\n")
                      .devices);
  DeviceHubSettings s;
  s.backend = DeviceHubSettings::Backend::kMochad;
  s.mochad.connection.port = daemon_.port();
  auto hub = Hub(s);
  hub->Start();
  ASSERT_TRUE(RunUntil(io_, [&] { return !daemon_.received().empty(); }));
  hub->Switch("A2", "on", 100, true);
  hub->Switch("A1", "dim", 50, true);
  hub->Switch("A3", "dim", 50, true);
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 6; }));
  EXPECT_EQ(daemon_.received(), (std::vector<std::string>{"rftopl 0", "rf A2 on", "pl A1 on", "pl A1 dim 16", "pl A3 on",
                                                          "pl A3 dim 8"}));
  RunFor(io_, 100ms);
  EXPECT_TRUE(events_.empty()) << "the echoes of the host's own radio commands were taken for news";
}

TEST_F(DeviceHubTest, SendOrRfSendsEverythingByRadio) {
  DeviceHubSettings s;
  s.backend = DeviceHubSettings::Backend::kMochad;
  s.mochad.connection.port = daemon_.port();
  s.mochad.route.radio = true;  // Send=rf: a CM19A
  auto hub = Hub(s);
  hub->Start();
  ASSERT_TRUE(RunUntil(io_, [&] { return !daemon_.received().empty(); }));
  hub->Switch("A1", "dim", 80, true);
  // A house of radio modules: each one the function reaches, one by one.
  hub->SwitchHouse('A', X10Function::kAllUnitsOff);
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 8; }));
  EXPECT_EQ(daemon_.received(), (std::vector<std::string>{"rftopl 0", "rf A1 on", "rf A1 dim", "rf A1 dim", "rf A1 dim",
                                                          "rf A1 off", "rf A2 off", "rf A3 off"}));
  EXPECT_EQ(StateOfCode(*store_, "A1"), "off");
  EXPECT_EQ(StateOfCode(*store_, "A2"), "off");
  EXPECT_EQ(StateOfCode(*store_, "A20"), "unknown") << "no X10 unit";
  RunFor(io_, 100ms);
  EXPECT_EQ(events_, (std::vector<std::string>{"A1=3", "A2=3", "A3=3"}));
}

TEST_F(DeviceHubTest, HouseWideCommandsGoOutAndChangeTheTable) {
  store_ = Store();  // A1 on, A2 on (appliance), A3 off, A20, B1 off
  auto hub = MochadHub();
  struct Step {
    char house;
    X10Function function;
    const char* line;
    std::vector<std::string> events;
    std::vector<std::string> states;  // A1 A2 A3 B1
  } steps[] = {
      {'A', X10Function::kAllLightsOn, "pl A all_lights_on", {"A3=2"}, {"on", "on", "on", "off"}},
      {'A', X10Function::kAllLightsOff, "pl A all_lights_off", {"A1=3", "A3=3"}, {"off", "on", "off", "off"}},
      {'B', X10Function::kAllLightsOn, "pl B all_lights_on", {"B1=2"}, {"off", "on", "off", "on"}},
      {'A', X10Function::kAllUnitsOff, "pl A all_units_off", {"A2=3"}, {"off", "off", "off", "on"}},
  };
  for (const auto& step : steps) {
    events_.clear();
    const size_t sent = daemon_.received().size();
    std::vector<SwitchResult> changed = hub->SwitchHouse(step.house, step.function);
    EXPECT_EQ(changed.size(), step.events.size()) << step.line;
    ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == sent + 1; })) << step.line;
    EXPECT_EQ(daemon_.received().back(), step.line);
    RunFor(io_, 50ms);  // the echo comes back and is not news
    EXPECT_EQ(events_, step.events) << step.line;
    std::vector<std::string> states;
    for (const char* code : {"A1", "A2", "A3", "B1"}) states.push_back(StateOfCode(*store_, code));
    EXPECT_EQ(states, step.states) << step.line;
  }
  EXPECT_EQ(ErrorNumberOf([&] { hub->SwitchHouse('A', X10Function::kOn); }), 5);
  daemon_.GoAway();
  ASSERT_TRUE(RunUntil(io_, [&] { return hub->StatusLines()[0].find("not connected") != std::string::npos; }));
  EXPECT_EQ(ErrorNumberOf([&] { hub->SwitchHouse('B', X10Function::kAllUnitsOff); }), 5);
  EXPECT_EQ(StateOfCode(*store_, "B1"), "on");
}

TEST_F(DeviceHubTest, AFloodOfTrafficIsSummedUpInTheLog) {
  DeviceHubSettings s;
  s.backend = DeviceHubSettings::Backend::kMochad;
  s.mochad.connection.port = daemon_.port();
  s.log_window = 1s;
  auto hub = Hub(s);
  hub->Start();
  ASSERT_TRUE(RunUntil(io_, [&] { return !daemon_.received().empty(); }));
  log_.clear();
  RunFor(io_, 1100ms);  // a fresh window for the flood
  for (int i = 0; i < 500; ++i) daemon_.Report(i % 2 ? "Rx RF HouseUnit: A1 Func: Off" : "Rx RF HouseUnit: A1 Func: On");
  ASSERT_TRUE(RunUntil(io_, [&] { return events_.size() == 500; }));
  EXPECT_EQ(log_.size(), kLogLinesPerWindow);
  ASSERT_TRUE(RunUntil(io_, [&] { return log_.size() == kLogLinesPerWindow + 1; }, 3s));
  EXPECT_EQ(log_.back(), "X10: \xE2\x80\xA6 and 480 more changes in the last 1 s");
  daemon_.Report("Rx RF HouseUnit: A3 Func: On");
  ASSERT_TRUE(RunUntil(io_, [&] { return log_.size() == kLogLinesPerWindow + 2; }));
  EXPECT_EQ(log_.back(), "X10: A3 on: status 2 (Rx RF On)") << "a new window logs again";
}

// The device hub with mochad and a real broker, as Home Assistant sees it.
class HubOnBrokerTest : public DeviceHubTest {
 protected:
  HubOnBrokerTest() {
    store_ = std::make_shared<DeviceStore>();
    store_->Replace(ParseDeviceList(
                        "A1 | yes | off | Hall    | Lamp\n"
                        "B1 | no  | off | Hall    | Hall Motion | motion | off=1\n"
                        "B2 | no  | off | Hall    | Front Door  | door   | sec=9B:26:80\n"
                        "B3 | no  | off | Kitchen | Remote      | remote\n")
                        .devices);
  }
  std::unique_ptr<DeviceHub> BrokerHub() {
    DeviceHubSettings s;
    s.backend = DeviceHubSettings::Backend::kMochad;
    s.mochad.connection.port = daemon_.port();
    s.mochad.connection.retry_min = 50ms;
    s.mochad.connection.retry_max = 200ms;
    backends::MqttSettings m;
    m.port = broker_.port();
    m.retry_min = 100ms;
    m.retry_max = 400ms;
    s.mqtt = m;
    DeviceHub::Hooks hooks;
    hooks.log = [this](const std::string& type, const std::string& text) { log_.push_back(type + ": " + text); };
    hooks.heard = [this](const SwitchResult& r) { events_.push_back(r.house + r.unit + "=" + std::to_string(r.status)); };
    // As the host carries out an MQTT command.
    hooks.mqtt_command = [this](const std::string& code, const std::string& command, int level) {
      try {
        hub_for_commands_->Switch(code, command, level, true);
      } catch (const automation::Error& e) {
        log_.push_back("MQTT: failed: " + e.description());
      }
    };
    auto hub = std::make_unique<DeviceHub>(io_, store_, std::move(s), std::move(hooks));
    hub_for_commands_ = hub.get();
    hub->Start();
    EXPECT_TRUE(RunUntil(io_, [&] { return Retained(broker_.port(), "corvane/backend")["corvane/backend"] == "online"; }));
    return hub;
  }
  bool Sees(Probe& probe, const std::string& topic, const std::string& payload) {
    return RunUntil(io_, [&] { return probe.Last(topic) == payload; });
  }

  Broker broker_;
  DeviceHub* hub_for_commands_ = nullptr;
};

TEST_F(HubOnBrokerTest, SensorsAndRemotesReachHomeAssistant) {
  Probe probe(broker_.port());
  auto hub = BrokerHub();
  // The discovery configs follow "online": read the broker until all five are there.
  std::map<std::string, std::string> retained;
  const std::vector<std::string> configs = {
      "homeassistant/binary_sensor/corvane/b1/config", "homeassistant/binary_sensor/corvane/b2/config",
      "homeassistant/device_automation/corvane/b3_on/config",
      "homeassistant/device_automation/corvane/b3_off/config",
      "homeassistant/button/corvane/house_a_all_units_off/config"};
  ASSERT_TRUE(RunUntil(io_, [&] {
    retained = Retained(broker_.port(), "homeassistant/#");
    return std::all_of(configs.begin(), configs.end(), [&](const std::string& t) { return retained.count(t) > 0; });
  }));
  json motion = json::parse(retained.at("homeassistant/binary_sensor/corvane/b1/config"));
  EXPECT_EQ(motion["device_class"], "motion");
  EXPECT_EQ(motion["off_delay"], 1);
  EXPECT_EQ(motion["state_topic"], "corvane/B1/state");
  EXPECT_EQ(json::parse(retained.at("homeassistant/binary_sensor/corvane/b2/config"))["device_class"], "door");
  json press = json::parse(retained.at("homeassistant/device_automation/corvane/b3_on/config"));
  EXPECT_EQ(press["topic"], "corvane/B3/action");
  EXPECT_EQ(press["payload"], "on");
  EXPECT_EQ(press["subtype"], "turn_on");
  EXPECT_EQ(json::parse(retained.at("homeassistant/device_automation/corvane/b3_off/config"))["payload"], "off");
  // Only house A has a module: one set of buttons.
  EXPECT_EQ(retained.count("homeassistant/button/corvane/house_a_all_units_off/config"), 1u);
  EXPECT_EQ(retained.count("homeassistant/button/corvane/house_b_all_units_off/config"), 0u);

  daemon_.Report("Rx RF HouseUnit: B1 Func: On");
  ASSERT_TRUE(Sees(probe, "corvane/B1/state", "ON"));
  EXPECT_EQ(StateOfCode(*store_, "B1"), "on");
  // A motion sensor that never sends Off counts as off a second later.
  ASSERT_TRUE(Sees(probe, "corvane/B1/state", "OFF"));
  EXPECT_EQ(StateOfCode(*store_, "B1"), "off");

  daemon_.Report("Rx RFSEC Addr: 9B:26:80 Func: Contact_alert_min_DS10A");
  ASSERT_TRUE(Sees(probe, "corvane/B2/state", "ON"));
  daemon_.Report("Rx RFSEC Addr: 9B:26:80 Func: Contact_normal_min_DS10A");
  ASSERT_TRUE(Sees(probe, "corvane/B2/state", "OFF"));

  daemon_.Report("Rx RF HouseUnit: B3 Func: On");
  ASSERT_TRUE(Sees(probe, "corvane/B3/action", "on"));
  daemon_.Report("Rx RF HouseUnit: B3 Func: Off");
  ASSERT_TRUE(Sees(probe, "corvane/B3/action", "off"));
  EXPECT_EQ(StateOfCode(*store_, "B3"), "off");
  EXPECT_EQ(Retained(broker_.port(), "corvane/B3/action").count("corvane/B3/action"), 0u) << "a press is no state";

  // The host does not switch what only reports.
  EXPECT_EQ(ErrorNumberOf([&] { hub->Switch("B1", "on", 100, true); }), 5);
  EXPECT_EQ(daemon_.received(), std::vector<std::string>{"rftopl 0"});
}

TEST_F(HubOnBrokerTest, HouseButtonsAndAFailedCommandShowTheRealState) {
  Probe probe(broker_.port());
  auto hub = BrokerHub();
  probe.Publish("corvane/house/A/set", "ALL_LIGHTS_ON");
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 2; }));
  EXPECT_EQ(daemon_.received()[1], "pl A all_lights_on");
  ASSERT_TRUE(Sees(probe, "corvane/A1/state", "ON"));
  EXPECT_EQ(events_, std::vector<std::string>{"A1=2"});

  // mochad goes away: the entities become unavailable, and a command from
  // Home Assistant that cannot be sent comes back as the real state.
  daemon_.GoAway();
  ASSERT_TRUE(Sees(probe, "corvane/backend", "offline"));
  probe.Clear();
  probe.Publish("corvane/A1/set", "OFF", true);  // retained, as some clients do
  ASSERT_TRUE(Sees(probe, "corvane/A1/state", "ON")) << ::testing::PrintToString(log_);
  EXPECT_EQ(StateOfCode(*store_, "A1"), "on");
  bool failed = false;
  for (const auto& l : log_) failed = failed || l.find("MQTT: failed: A1 off was not sent") == 0;
  EXPECT_TRUE(failed);
  // The command was cleared from the broker once seen.
  ASSERT_TRUE(RunUntil(io_, [&] { return Retained(broker_.port(), "corvane/A1/set").empty(); }));

  daemon_.Listen();
  ASSERT_TRUE(Sees(probe, "corvane/backend", "online"));
}

// Home Assistant's MQTT schemas, from its documentation: the fields each
// entity kind takes, with their JSON types. A discovery entry with a field
// outside its kind's table, or of another type, is refused or misread.
TEST_F(HubOnBrokerTest, DiscoveryEntriesUseOnlyFieldsHomeAssistantTakes) {
  using T = json::value_t;
  const std::map<std::string, std::vector<T>> common = {
      {"name", {T::string, T::null}},        {"unique_id", {T::string}},
      {"default_entity_id", {T::string}},    {"object_id", {T::string}},
      {"device", {T::object}},               {"availability", {T::array}},
      {"availability_mode", {T::string}},    {"availability_topic", {T::string}},
      {"payload_available", {T::string}},    {"payload_not_available", {T::string}},
      {"qos", {T::number_unsigned, T::number_integer}}, {"icon", {T::string}},
      {"enabled_by_default", {T::boolean}},  {"entity_category", {T::string}},
      {"encoding", {T::string}},             {"json_attributes_topic", {T::string}},
  };
  auto with = [&](std::map<std::string, std::vector<T>> own) {
    own.insert(common.begin(), common.end());
    return own;
  };
  const std::vector<T> text = {T::string};
  const std::vector<T> flag = {T::boolean};
  const std::vector<T> count = {T::number_unsigned, T::number_integer};
  const std::map<std::string, std::map<std::string, std::vector<T>>> schemas = {
      {"light", with({{"command_topic", text}, {"state_topic", text}, {"payload_on", text}, {"payload_off", text},
                      {"optimistic", flag}, {"retain", flag}, {"brightness_command_topic", text},
                      {"brightness_state_topic", text}, {"brightness_scale", count}, {"on_command_type", text},
                      {"state_value_template", text}, {"schema", text}})},
      {"switch", with({{"command_topic", text}, {"state_topic", text}, {"payload_on", text}, {"payload_off", text},
                       {"state_on", text}, {"state_off", text}, {"optimistic", flag}, {"retain", flag},
                       {"device_class", text}, {"value_template", text}})},
      {"button", with({{"command_topic", text}, {"payload_press", text}, {"retain", flag}, {"device_class", text},
                       {"command_template", text}})},
      {"binary_sensor", with({{"state_topic", text}, {"payload_on", text}, {"payload_off", text},
                              {"device_class", text}, {"off_delay", count}, {"expire_after", count},
                              {"force_update", flag}, {"value_template", text}})},
      {"device_automation", {{"automation_type", text}, {"topic", text}, {"type", text}, {"subtype", text},
                             {"payload", text}, {"qos", count}, {"device", {T::object}}, {"value_template", text}}},
  };
  const std::map<std::string, std::vector<std::string>> required = {
      {"light", {"command_topic"}},
      {"switch", {"command_topic"}},
      {"button", {"command_topic"}},
      {"binary_sensor", {"state_topic"}},
      {"device_automation", {"automation_type", "topic", "type", "subtype", "device"}},
  };
  const std::map<std::string, std::vector<std::string>> one_of = {
      {"availability_mode", {"all", "any", "latest"}},
      {"on_command_type", {"last", "first", "brightness"}},
      {"automation_type", {"trigger"}},
      {"device_class", {"motion", "door", "outlet", "switch", "identify", "restart", "update"}},
  };
  const std::set<std::string> device_fields = {"identifiers", "connections", "name", "manufacturer", "model",
                                               "suggested_area", "sw_version", "hw_version", "via_device",
                                               "configuration_url"};

  store_->Replace(ParseDeviceList(
                      "A1 | yes | off | Hall    | Lamp\n"
                      "A2 | no  | off | Hall    | Fan\n"
                      "B1 | no  | off | Hall    | Hall Motion | motion | off=30\n"
                      "B2 | no  | off | Hall    | Front Door  | door\n"
                      "B3 | no  | off | Kitchen | Remote      | remote\n")
                      .devices);
  auto hub = BrokerHub();
  std::map<std::string, int> seen;
  for (const auto& [topic, payload] : Retained(broker_.port(), "homeassistant/#")) {
    const std::string component = topic.substr(14, topic.find('/', 14) - 14);
    SCOPED_TRACE(topic);
    ASSERT_TRUE(schemas.count(component)) << component;
    ++seen[component];
    const json config = json::parse(payload);
    const auto& schema = schemas.at(component);
    for (const auto& [key, value] : config.items()) {
      ASSERT_TRUE(schema.count(key)) << key << " is no field of " << component;
      const auto& types = schema.at(key);
      EXPECT_NE(std::find(types.begin(), types.end(), value.type()), types.end()) << key << ": " << value.dump();
      if (one_of.count(key)) {
        const auto& allowed = one_of.at(key);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), value.get<std::string>()), allowed.end()) << key;
      }
    }
    for (const auto& key : required.at(component)) EXPECT_TRUE(config.contains(key)) << key;
    for (const auto& [key, value] : config["device"].items()) EXPECT_TRUE(device_fields.count(key)) << key;
    EXPECT_TRUE(config["device"]["identifiers"].is_array());
    if (component == "device_automation") continue;
    // availability and availability_topic exclude each other.
    EXPECT_FALSE(config.contains("availability") && config.contains("availability_topic"));
    for (const auto& a : config["availability"]) {
      EXPECT_TRUE(a["topic"].is_string());
      for (const auto& [key, value] : a.items()) {
        EXPECT_TRUE(key == "topic" || key == "payload_available" || key == "payload_not_available" ||
                    key == "value_template")
            << key;
      }
    }
    const std::string entity = config["default_entity_id"];
    EXPECT_EQ(entity, component + "." + config["unique_id"].get<std::string>());
  }
  EXPECT_EQ(seen, (std::map<std::string, int>{
                      {"binary_sensor", 2}, {"button", 3}, {"device_automation", 2}, {"light", 1}, {"switch", 1}}));
}

// The host end to end: the states kept in the site across a restart, and
// the broker left alone until the plug-in starts (after the web server bound
// its port).
class HostRestartTest : public ::testing::Test {
 protected:
  HostRestartTest() {
    WriteSettled(site.path() / "config" / "devices.txt",
                 "A1 | yes | off | Hall | Lamp\nA2 | no | off | Hall | Fan\n");
  }
  std::unique_ptr<HostCore> Core() {
    HostOptions o;
    o.site = site.path();
    o.watch_interval = 0ms;
    o.console = nullptr;
    return std::make_unique<HostCore>(o);
  }
  std::string State(HostCore& core, const std::string& code) {
    for (const auto& d : core.Devices()) {
      if (d.house_code + d.unit_code != code) continue;
      std::string s = d.status == kStatusDimmed ? "dim " + std::to_string(d.level)
                      : d.status == kStatusOn   ? "on"
                      : d.status == kStatusOff  ? "off"
                                                : "unknown";
      return d.assumed ? s + " (assumed)" : s;
    }
    return "none";
  }
  TempFolder site;
};

// The states are a hint written on the event loop: keeping them never waits
// for the disk to flush (a disk whose every flush fails shows that none is
// asked for), while the file is still replaced whole.
TEST_F(HostRestartTest, KeepingTheStatesAsksForNoFlush) {
  int syncs = 0;
  {
    auto core = Core();
    core->StartPlugin(8125, automation::Variant());
    corvane::testing::FailingFiles no_flush([&](std::string_view call, const std::string&) {
      if (call != "sync") return 0;
      ++syncs;
      return EIO;
    });
    core->ExecX10("A1", "dim", 50);
    core->Shutdown();
  }
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(ReadText(site.path() / "config" / kKeptStatesFile), "A1 dim 50\nA2 off\n");
}

TEST_F(HostRestartTest, TheLastStatesComeBackAfterARestart) {
  {
    auto core = Core();
    core->StartPlugin(8125, automation::Variant());
    core->ExecX10("A1", "dim", 50);
    core->ExecX10("A2", "on", 100);
    core->Shutdown();
  }
  EXPECT_EQ(ReadText(site.path() / "config" / kKeptStatesFile), "A1 dim 50\nA2 on\n");
  {
    auto core = Core();
    EXPECT_EQ(State(*core, "A1"), "dim 50");
    EXPECT_EQ(State(*core, "A2"), "on");
  }
  // With mochad the same states, but assumed: X10 cannot confirm them.
  WriteText(site.path() / "config" / "settings.ini",
            "[Devices]\nBackend=mochad\nMochadPort=" + std::to_string(backends::testing::FreePort()) + "\n");
  auto core = Core();
  EXPECT_EQ(State(*core, "A1"), "dim 50 (assumed)");
  EXPECT_EQ(State(*core, "A2"), "on (assumed)");
}

TEST_F(HostRestartTest, TheBrokerIsLeftAloneUntilThePlugInStarts) {
  Broker broker;
  WriteText(site.path() / "config" / "settings.ini",
            "[MQTT]\nBroker=127.0.0.1\nPort=" + std::to_string(broker.port()) + "\n");
  auto core = Core();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(Retained(broker.port(), "corvane/#").empty()) << "a host that never serves took over the broker";
  EXPECT_EQ(broker.Log().find(" as corvane-"), std::string::npos);
  core->StartPlugin(8126, automation::Variant());
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (Retained(broker.port(), "corvane/status")["corvane/status"] != "online" && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(Retained(broker.port(), "corvane/status")["corvane/status"], "online");
  core->Shutdown();
  EXPECT_EQ(Retained(broker.port(), "corvane/status")["corvane/status"], "offline");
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
      {"radio, fewer dim steps", "[Devices]\nSend=RF\nDimSteps=16\n", nullptr,
       [](const DeviceHubSettings& s) {
         EXPECT_TRUE(s.mochad.route.radio);
         EXPECT_EQ(s.mochad.route.dim_steps, 16);
         EXPECT_TRUE(s.problems.empty());
       }},
      {"bad radio and step settings", "[Devices]\nSend=ir\nDimSteps=32\n", nullptr,
       [](const DeviceHubSettings& s) {
         EXPECT_FALSE(s.mochad.route.radio);
         EXPECT_EQ(s.mochad.route.dim_steps, 31);
         EXPECT_EQ(s.problems.size(), 2u);
       }},
      {"a comment after a value is named",
       "[Settings]\nLatitude=42.3 ; Boston\n[Devices]\nBackend=mochad   ; simulated or mochad\nMochadHost=x10;lan\n"
       "[MQTT]\nBroker=b\nTopicBase=corvane\t; base\n",
       nullptr,
       [](const DeviceHubSettings& s) {
         ASSERT_EQ(s.problems.size(), 4u) << ::testing::PrintToString(s.problems);
         EXPECT_EQ(s.problems[0].rfind("Latitude in the section [Settings] of settings.ini ends in a comment", 0), 0u)
             << s.problems[0];
         EXPECT_NE(s.problems[1].find("Backend in the section [Devices]"), std::string::npos);
         EXPECT_NE(s.problems[2].find("TopicBase in the section [MQTT]"), std::string::npos);
         EXPECT_NE(s.problems[3].find("neither simulated nor mochad"), std::string::npos);
         EXPECT_EQ(s.mochad.connection.host, "x10;lan") << "a \";\" inside a value is no comment";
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

// Two hosts on one broker must not share a client id (they would throw each
// other off for ever); one host keeps its id across restarts.
TEST(DeviceHubSettingsTest, TheClientIdBelongsToTheSite) {
  auto id = [](const std::filesystem::path& dir, const std::string& ini_text) {
    WriteText(dir / "settings.ini", ini_text);
    IniStore ini(dir);
    return ReadDeviceHubSettings(ini, dir).mqtt->client_id;
  };
  TempFolder one;
  TempFolder two;
  const std::string a = id(one.path(), "[MQTT]\nBroker=b\n");
  EXPECT_EQ(a.rfind("corvane-corvane-", 0), 0u) << a;
  EXPECT_EQ(a.size(), std::string("corvane-corvane-").size() + 8) << a;
  EXPECT_EQ(id(one.path(), "[MQTT]\nBroker=b\n"), a);
  EXPECT_NE(id(two.path(), "[MQTT]\nBroker=b\n"), a);
  EXPECT_EQ(id(one.path(), "[MQTT]\nBroker=b\nTopicBase=home/x10\n").rfind("corvane-home_x10-", 0), 0u);
  EXPECT_EQ(id(one.path(), "[MQTT]\nBroker=b\nClientId=mine\n"), "mine");
}

}  // namespace
}  // namespace corvane::host
