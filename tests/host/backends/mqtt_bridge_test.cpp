// The MQTT bridge against a real mosquitto broker: discovery, retained
// states, commands, availability and the will, removal, credentials.
#include "host/backends/mqtt_bridge.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/backends/loop_util.h"
#include "host/backends/mqtt_broker.h"

namespace corvane::host::backends {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Broker;
using testing::Probe;
using testing::Retained;
using testing::RunFor;
using testing::RunUntil;

// Three devices that take different paths: a dimmed lamp, an appliance without a brightness topic,
// and a lamp without a room whose state is unknown. Tests that change the list go by position,
// with C3 second.
std::vector<MqttDevice> Devices() {
  return {
      {"A1", "Floor Lamp", "Living Room", true, ModuleState::Dimmed(40)},
      {"C3", "Door Light", "Garage", false, ModuleState::Off()},
      {"B2", "Stair Light", "", true, ModuleState::Unknown()},
  };
}

struct Seen {
  std::vector<std::string> commands;  // "A1 dim 30"
  std::vector<std::string> connection;
  std::vector<std::string> notes;
  std::vector<std::string> All() const {
    std::vector<std::string> all = commands;
    all.insert(all.end(), connection.begin(), connection.end());
    all.insert(all.end(), notes.begin(), notes.end());
    return all;
  }
};

class MqttBridgeTest : public ::testing::Test {
 protected:
  // Topic base and discovery prefix keep their defaults, which is why the tests look under corvane
  // and homeassistant. Short waits let a reconnection fit into a test.
  MqttSettings Settings(uint16_t port) {
    MqttSettings s;
    s.port = port;
    s.retry_min = 100ms;
    s.retry_max = 400ms;
    s.connect_timeout = 3s;
    return s;
  }
  std::unique_ptr<MqttBridge> Bridge(MqttSettings s) {
    MqttBridge::Handlers h;
    h.command = [this](const std::string& code, const std::string& command, int level) {
      seen_.commands.push_back(code + " " + command + " " + std::to_string(level));
    };
    h.connection = [this](bool up, const std::string& text) { seen_.connection.push_back((up ? "up: " : "down: ") + text); };
    h.note = [this](const std::string& text) { seen_.notes.push_back(text); };
    return std::make_unique<MqttBridge>(io_, std::move(s), std::move(h));
  }
  // The devices are set before Start, so the first connection has something to publish. EXPECT
  // stands here because ASSERT needs a function that returns void. Tests still wait for a topic
  // afterwards, since being connected does not mean that the published messages have reached a
  // probe.
  std::unique_ptr<MqttBridge> Connected(std::vector<MqttDevice> devices = Devices()) {
    auto bridge = Bridge(Settings(broker_.port()));
    bridge->SetDevices(std::move(devices));
    bridge->Start();
    EXPECT_TRUE(RunUntil(io_, [&] { return bridge->Connected(); }));
    return bridge;
  }
  // Runs the loop until the probe has seen `payload` on `topic` last.
  bool Sees(Probe& probe, const std::string& topic, const std::string& payload) {
    return RunUntil(io_, [&] { return probe.Last(topic) == payload; });
  }

  boost::asio::io_context io_;
  Broker broker_;
  Seen seen_;
};

TEST_F(MqttBridgeTest, PublishesDiscoveryStatesAndAvailabilityRetained) {
  Probe probe(broker_.port());
  auto bridge = Connected();
  ASSERT_TRUE(Sees(probe, "corvane/B2/state", "None"));
  // Retained asks for what the broker kept, as a client that comes late would get it, while the
  // probe also hears messages that are not retained.
  auto retained = Retained(broker_.port(), "#");

  EXPECT_EQ(retained["corvane/status"], "online");
  EXPECT_EQ(retained["corvane/A1/state"], "ON");
  EXPECT_EQ(retained["corvane/A1/brightness"], "40");
  EXPECT_EQ(retained["corvane/C3/state"], "OFF");
  // Asked with count, because operator[] would insert the missing key with an empty value.
  EXPECT_EQ(retained.count("corvane/C3/brightness"), 0u);
  EXPECT_EQ(retained["corvane/B2/state"], "None");
  EXPECT_EQ(retained.count("corvane/B2/brightness"), 0u) << "an unknown level is no level";

  // Discovery topics carry the code in lower case, the state and command topics in upper case.
  // at() throws if the entry is missing, which ends the test here.
  json lamp = json::parse(retained.at("homeassistant/light/corvane/a1/config"));
  EXPECT_EQ(lamp["unique_id"], "corvane_a1");
  // A null name makes Home Assistant show the entity under the name of its device.
  EXPECT_TRUE(lamp["name"].is_null());
  EXPECT_EQ(lamp["device"]["identifiers"], json::array({"corvane_a1"}));
  EXPECT_EQ(lamp["device"]["name"], "Floor Lamp");
  EXPECT_EQ(lamp["device"]["suggested_area"], "Living Room");
  EXPECT_EQ(lamp["device"]["manufacturer"], "X10");
  EXPECT_EQ(lamp["optimistic"], true) << "X10 states are assumed";
  EXPECT_EQ(lamp["state_topic"], "corvane/A1/state");
  EXPECT_EQ(lamp["command_topic"], "corvane/A1/set");
  EXPECT_EQ(lamp["brightness_state_topic"], "corvane/A1/brightness");
  EXPECT_EQ(lamp["brightness_command_topic"], "corvane/A1/brightness/set");
  EXPECT_EQ(lamp["brightness_scale"], 100);
  // With this, Home Assistant turns a lamp on by sending a brightness and no separate ON.
  EXPECT_EQ(lamp["on_command_type"], "brightness");
  EXPECT_EQ(lamp["default_entity_id"], "light.corvane_a1");
  EXPECT_EQ(lamp["object_id"], "corvane_a1") << "Home Assistant before 2025.10 takes the entity id from it";
  EXPECT_EQ(lamp["availability"], json::parse(R"([
      {"topic": "corvane/status", "payload_available": "online", "payload_not_available": "offline"},
      {"topic": "corvane/backend", "payload_available": "online", "payload_not_available": "offline"}])"));
  // The entity is available only while both topics say online: the bridge's own, which the will
  // sets to offline, and the one for the backend.
  EXPECT_EQ(lamp["availability_mode"], "all");
  EXPECT_EQ(retained["corvane/backend"], "online");

  json appliance = json::parse(retained.at("homeassistant/switch/corvane/c3/config"));
  EXPECT_EQ(appliance["unique_id"], "corvane_c3");
  EXPECT_EQ(appliance["command_topic"], "corvane/C3/set");
  EXPECT_FALSE(appliance.contains("brightness_command_topic"));
  EXPECT_EQ(retained.count("homeassistant/light/corvane/c3/config"), 0u);
  EXPECT_EQ(retained.count("homeassistant/light/corvane/b2/config"), 1u);
  EXPECT_FALSE(json::parse(retained.at("homeassistant/light/corvane/b2/config"))["device"].contains("suggested_area"));

  ASSERT_EQ(seen_.connection.size(), 1u);
  EXPECT_EQ(seen_.connection[0], "up: Connected to the MQTT broker at 127.0.0.1:" + std::to_string(broker_.port()) +
                                     " as corvane-corvane");
  // One set of buttons per house with a module: A, B and C.
  for (const char* house : {"a", "b", "c"}) {
    // Three buttons for each of three houses; a house comes in through its modules, here A1, B2
    // and C3.
    for (const char* b : {"all_units_off", "all_lights_on", "all_lights_off"}) {
      EXPECT_EQ(retained.count(std::string("homeassistant/button/corvane/house_") + house + "_" + b + "/config"), 1u)
          << house << " " << b;
    }
  }
  json button = json::parse(retained.at("homeassistant/button/corvane/house_a_all_lights_on/config"));
  EXPECT_EQ(button["command_topic"], "corvane/house/A/set");
  EXPECT_EQ(button["payload_press"], "ALL_LIGHTS_ON");
  EXPECT_EQ(button["default_entity_id"], "button.corvane_house_a_all_lights_on");
  EXPECT_NE(bridge->Status().find("connected to 127.0.0.1:"), std::string::npos) << bridge->Status();
}

TEST_F(MqttBridgeTest, CommandsReachTheHostAndStatesGoBack) {
  Probe probe(broker_.port());
  // An old retained command must not switch anything at the next connection.
  probe.Publish("corvane/A1/set", "ON", true);
  // Waits until the broker has the message, so that it is there before the bridge subscribes.
  ASSERT_TRUE(RunUntil(io_, [&] { return probe.Last("corvane/A1/set").has_value(); }));
  auto bridge = Connected();
  ASSERT_TRUE(Sees(probe, "corvane/A1/brightness", "40"));
  RunFor(io_, 100ms);
  EXPECT_TRUE(seen_.commands.empty()) << seen_.commands[0];

  // Nine messages, four commands. Codes and payloads match without regard to case, and on is
  // reported with level 100. The dim for C3 is dropped without a note, as the first note is about
  // Z9; the other three notes are for TOGGLE, 101 and -1. A brightness of 0 passes as dim 0 and is
  // not turned into off.
  probe.Publish("corvane/A1/set", "OFF");
  probe.Publish("corvane/a1/brightness/set", "30");
  probe.Publish("corvane/C3/set", "on");
  probe.Publish("corvane/C3/brightness/set", "30");  // an appliance does not dim
  probe.Publish("corvane/Z9/set", "ON");             // no such device
  probe.Publish("corvane/A1/set", "TOGGLE");
  probe.Publish("corvane/A1/brightness/set", "101");
  probe.Publish("corvane/A1/brightness/set", "-1");
  probe.Publish("corvane/B2/brightness/set", "0");
  ASSERT_TRUE(RunUntil(io_, [&] { return seen_.commands.size() == 4; }));
  RunFor(io_, 100ms);
  EXPECT_EQ(seen_.commands, (std::vector<std::string>{"A1 off 0", "A1 dim 30", "C3 on 100", "B2 dim 0"}));
  ASSERT_EQ(seen_.notes.size(), 4u);
  EXPECT_EQ(seen_.notes[0], "ignored a command for Z9: no such device");  // the log adds its "MQTT" type

  bridge->StateChanged("A1", ModuleState::Dimmed(30));
  ASSERT_TRUE(Sees(probe, "corvane/A1/brightness", "30"));
  EXPECT_EQ(probe.Last("corvane/A1/state"), "ON");
  // Off is a known level of 0, so B2 gets a brightness topic, which it did not have while its
  // state was unknown.
  bridge->StateChanged("B2", ModuleState::Off());
  ASSERT_TRUE(Sees(probe, "corvane/B2/state", "OFF"));
  EXPECT_EQ(probe.Last("corvane/B2/brightness"), "0");
  probe.Publish("corvane/A1/set", "", true);  // clears the retained command
}

TEST_F(MqttBridgeTest, HomeAssistantComingOnlineGetsEverythingAgain) {
  Probe probe(broker_.port());
  auto bridge = Connected();
  // The last topic of a round of publishing (they go out in topic order).
  ASSERT_TRUE(RunUntil(io_, [&] { return probe.Last("homeassistant/switch/corvane/c3/config").has_value(); }));
  probe.Clear();
  probe.Publish("homeassistant/status", "online");
  ASSERT_TRUE(RunUntil(io_, [&] { return probe.Last("homeassistant/switch/corvane/c3/config").has_value(); }));
  ASSERT_TRUE(Sees(probe, "corvane/A1/brightness", "40"));
  probe.Clear();
  probe.Publish("homeassistant/status", "offline");
  // Nothing can be waited for when nothing should come, so the loop runs for a fixed time.
  RunFor(io_, 200ms);
  EXPECT_FALSE(probe.Last("homeassistant/switch/corvane/c3/config").has_value());
}

// An entry is taken back by publishing an empty retained message: the broker then deletes what it
// kept. A probe that is connected hears the empty payload, while a later subscriber finds no
// topic, and both sides are checked for C3.
TEST_F(MqttBridgeTest, ARemovedDeviceLosesItsEntry) {
  Probe probe(broker_.port());
  auto bridge = Connected();
  ASSERT_TRUE(Sees(probe, "corvane/B2/state", "None"));
  auto devices = Devices();
  devices.erase(devices.begin() + 1);  // C3 leaves the list
  // C3 was at index 1, so A1 is still at index 0. Its entry moves from light to switch, which is
  // another topic, and the old one has to be cleared as well.
  devices[0].lamp = false;             // A1 becomes an appliance
  bridge->SetDevices(devices);
  ASSERT_TRUE(RunUntil(io_, [&] { return probe.Last("homeassistant/switch/corvane/a1/config").has_value(); }));
  ASSERT_TRUE(Sees(probe, "homeassistant/switch/corvane/c3/config", ""));
  auto retained = Retained(broker_.port(), "#");
  EXPECT_EQ(retained.count("homeassistant/switch/corvane/c3/config"), 0u);
  EXPECT_EQ(retained.count("corvane/C3/state"), 0u);
  EXPECT_EQ(retained.count("homeassistant/light/corvane/a1/config"), 0u);
  EXPECT_EQ(retained.count("homeassistant/switch/corvane/a1/config"), 1u);
  EXPECT_EQ(retained.count("corvane/A1/brightness"), 0u) << "an appliance has no brightness";
  EXPECT_EQ(retained.count("homeassistant/light/corvane/b2/config"), 1u);
}

// The second bridge is not told of C3, so it has to learn from the broker's retained messages what
// was left behind and clear that.
TEST_F(MqttBridgeTest, ADeviceRemovedWhileTheHostWasAwayLosesItsEntryToo) {
  {
    // The first bridge is stopped and destroyed before the second starts, as both use one client
    // id and the broker would drop the older connection.
    auto first = Connected();
    bool stopped = false;
    // Stop needs the loop to finish its work, and the callback marks the end; leaving the block
    // earlier would cut it off.
    first->Stop([&] { stopped = true; });
    ASSERT_TRUE(RunUntil(io_, [&] { return stopped; }));
  }
  auto devices = Devices();
  devices.erase(devices.begin() + 1);
  // Another node's entries are not this host's to clear.
  {
    Probe other(broker_.port(), "other");
    // The same code under another node, so clearing by code alone would delete it.
    other.Publish("homeassistant/switch/elsewhere/c3/config", "{}", true);
    ASSERT_TRUE(RunUntil(io_, [&] { return other.Last("homeassistant/switch/elsewhere/c3/config").has_value(); }));
  }
  Probe probe(broker_.port());
  auto second = Connected(devices);
  ASSERT_TRUE(Sees(probe, "homeassistant/switch/corvane/c3/config", ""));
  ASSERT_TRUE(Sees(probe, "corvane/C3/state", ""));
  auto retained = Retained(broker_.port(), "#");
  EXPECT_EQ(retained.count("homeassistant/switch/corvane/c3/config"), 0u);
  EXPECT_EQ(retained.count("corvane/C3/state"), 0u);
  EXPECT_EQ(retained.count("homeassistant/light/corvane/a1/config"), 1u);
  EXPECT_EQ(retained.count("homeassistant/switch/elsewhere/c3/config"), 1u);
}

// The broker discards the will after a DISCONNECT, so offline has to be published by the bridge
// before it goes, and retained so that late subscribers see it.
TEST_F(MqttBridgeTest, ACleanStopSaysOffline) {
  Probe probe(broker_.port());
  auto bridge = Connected();
  ASSERT_TRUE(Sees(probe, "corvane/status", "online"));
  bool stopped = false;
  bridge->Stop([&] { stopped = true; });
  ASSERT_TRUE(RunUntil(io_, [&] { return stopped; }));
  ASSERT_TRUE(Sees(probe, "corvane/status", "offline"));
  EXPECT_EQ(Retained(broker_.port(), "corvane/status")["corvane/status"], "offline");
  EXPECT_EQ(bridge->Status(), "stopped");
  // A clean DISCONNECT, so the broker had no will to send.
  EXPECT_NE(broker_.Log().find("Client corvane-corvane disconnected"), std::string::npos);
}

TEST_F(MqttBridgeTest, ALostConnectionLeavesTheWill) {
  Probe probe(broker_.port());
  auto bridge = Connected();
  ASSERT_TRUE(Sees(probe, "corvane/status", "online"));
  bridge.reset();  // the connection ends without a word, as when the host dies
  ASSERT_TRUE(Sees(probe, "corvane/status", "offline"));
  // The will must carry the retain flag, or the broker would go on giving online to new
  // subscribers.
  EXPECT_EQ(Retained(broker_.port(), "corvane/status")["corvane/status"], "offline");
}

TEST_F(MqttBridgeTest, ABrokerThatComesLaterOrRestartsIsConnectedAgain) {
  const uint16_t port = testing::FreePort();
  auto bridge = Bridge(Settings(port));
  bridge->SetDevices(Devices());
  bridge->Start();
  // Long enough for several tries with waits that start at 0.1 s, yet one entry is expected, as
  // repeated failures are not reported again.
  RunFor(io_, 700ms);
  ASSERT_EQ(seen_.connection.size(), 1u);
  EXPECT_EQ(seen_.connection[0].rfind("down: Cannot connect to the MQTT broker at 127.0.0.1:", 0), 0u)
      << seen_.connection[0];
  EXPECT_NE(bridge->Status().find("next try in"), std::string::npos) << bridge->Status();
  {
    // The broker runs until the end of this block; its destructor is the loss that the next check
    // waits for.
    Broker late(port);
    ASSERT_TRUE(RunUntil(io_, [&] { return Retained(port, "corvane/A1/state")["corvane/A1/state"] == "ON"; }));
  }
  ASSERT_TRUE(RunUntil(io_, [&] { return !bridge->Connected(); }));
  EXPECT_EQ(seen_.connection.back().rfind("down: Lost the connection", 0), 0u) << seen_.connection.back();
  Broker again(port);  // forgets everything: the bridge publishes it again
  ASSERT_TRUE(RunUntil(io_, [&] { return bridge->Connected(); }));
  ASSERT_TRUE(RunUntil(io_, [&] { return Retained(port, "corvane/A1/state")["corvane/A1/state"] == "ON"; }));
  // The first failure, the late broker, its end and the second broker make one entry each.
  EXPECT_EQ(seen_.connection.size(), 4u);
}

TEST_F(MqttBridgeTest, TopicBaseAndNodeFollowTheSettings) {
  Probe probe(broker_.port());
  MqttSettings s = Settings(broker_.port());
  // The slash stays in the topics but becomes an underscore in the node and the unique id; in the
  // node it would add a topic level.
  s.base = "home/x10";
  s.discovery_prefix = "ha";
  auto bridge = Bridge(s);
  bridge->SetDevices(Devices());
  bridge->Start();
  ASSERT_TRUE(RunUntil(io_, [&] { return bridge->Connected(); }));
  ASSERT_TRUE(RunUntil(io_, [&] { return probe.Last("ha/light/home_x10/a1/config").has_value(); }));
  json lamp = json::parse(*probe.Last("ha/light/home_x10/a1/config"));
  EXPECT_EQ(lamp["unique_id"], "home_x10_a1");
  EXPECT_EQ(lamp["command_topic"], "home/x10/A1/set");
  EXPECT_EQ(lamp["availability"][0]["topic"], "home/x10/status");
  EXPECT_EQ(lamp["availability"][1]["topic"], "home/x10/backend");
  probe.Publish("home/x10/A1/set", "ON");
  ASSERT_TRUE(RunUntil(io_, [&] { return seen_.commands.size() == 1; }));
  EXPECT_EQ(seen_.commands[0], "A1 on 100");
}

// Two clients with one id throw each other off at every connection: a
// connection that did not last must not start the waits short again, or the
// two fight (and republish everything) several times a second for ever.
TEST_F(MqttBridgeTest, ConnectionsThatDoNotLastAreTriedLessAndLessOften) {
  std::vector<std::string> waits[2];
  std::unique_ptr<MqttBridge> bridges[2];
  for (int i = 0; i < 2; ++i) {
    MqttSettings s = Settings(broker_.port());
    s.client_id = "the-same-id";
    // Raised from 400 ms so that the waits have room to double: 0.1, 0.2, 0.4, 0.8 s.
    s.retry_max = 800ms;
    MqttBridge::Handlers h;
    // The index is copied because the loop variable is gone by the time the handler runs; the
    // arrays are taken by reference and live until the end of the test.
    h.connection = [&waits, &bridges, i](bool up, const std::string&) {
      if (!up) waits[i].push_back(bridges[i]->Status());
    };
    bridges[i] = std::make_unique<MqttBridge>(io_, std::move(s), std::move(h));
    bridges[i]->SetDevices(Devices());
    bridges[i]->Start();
  }
  // Both lists count together, because which bridge loses at a given moment is a matter of timing.
  // The limit of 20 s leaves room for the grown waits.
  ASSERT_TRUE(RunUntil(io_, [&] { return waits[0].size() + waits[1].size() >= 6; }, 20s));
  // One wait of 0.4 s or more in either list is enough: had each short connection reset the waits,
  // they would stay near 0.1 s.
  bool grew = false;
  for (const auto& list : waits)
    for (const auto& w : list) grew = grew || w.find("next try in 0.4 s") != std::string::npos ||
                                      w.find("next try in 0.8 s") != std::string::npos;
  EXPECT_TRUE(grew) << ::testing::PrintToString(waits[0]) << ::testing::PrintToString(waits[1]);
}

TEST(MqttTopics, BasesThatAreNoTopicAreRefused) {
  // Plus and hash are wildcards and may not stand in a topic to publish to; the dollar sign marks
  // the broker's own topics. Slashes at either end would make empty levels. An empty Problem()
  // means that the base can be used.
  for (const char* base : {"", "a/+", "#", "corvane/", "/corvane", "$SYS"}) {
    EXPECT_FALSE(MqttTopics(base, "homeassistant").Problem().empty()) << base;
  }
  EXPECT_FALSE(MqttTopics("corvane", "").Problem().empty());
  EXPECT_TRUE(MqttTopics("home/x10", "homeassistant").Problem().empty());
}

TEST(MqttCredentials, TheRightPasswordGetsInAndNoPasswordIsEverShown) {
  const std::string password = "Pa55-w0rd-nobody-sees";
  boost::asio::io_context io;
  Broker broker(0, "hauser", password);
  std::vector<std::string> texts;
  auto make = [&](std::string pass) {
    MqttSettings s;
    s.port = broker.port();
    s.user = "hauser";
    s.password = std::move(pass);
    s.retry_min = 100ms;
    s.retry_max = 200ms;
    MqttBridge::Handlers h;
    h.connection = [&](bool, const std::string& t) { texts.push_back(t); };
    h.note = [&](const std::string& t) { texts.push_back(t); };
    return std::make_unique<MqttBridge>(io, std::move(s), std::move(h));
  };
  // The wrong password contains the right one, so a text that shows either is caught by one search
  // for the beginning they share.
  auto wrong = make(password + "x");
  wrong->Start();
  ASSERT_TRUE(RunUntil(io, [&] { return !texts.empty(); }));
  EXPECT_NE(texts[0].find("refused the login"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("User and PasswordFile"), std::string::npos) << texts[0];
  texts.push_back(wrong->Status());
  // Ends the failing bridge and its tries before the right one starts.
  wrong.reset();

  auto right = make(password);
  right->Start();
  ASSERT_TRUE(RunUntil(io, [&] { return right->Connected(); }));
  texts.push_back(right->Status());
  for (const auto& t : texts) EXPECT_EQ(t.find("Pa55"), std::string::npos) << t;
}

}  // namespace
}  // namespace corvane::host::backends
