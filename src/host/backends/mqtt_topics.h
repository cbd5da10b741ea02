// The MQTT topics and payloads of the host's devices, and their Home
// Assistant discovery entries.
//
// For a device "A1" under the topic base "corvane":
//   corvane/status                 "online" / "offline", retained (the will)
//   corvane/backend                "online" / "offline", retained: whether the
//                                  device back-end (mochad) is connected
//   corvane/A1/state               "ON", "OFF" or "None" (unknown), retained
//   corvane/A1/brightness          0..100, retained; lamp modules only
//                                  (absent while the state is unknown)
//   corvane/A1/set                 commands in: "ON" or "OFF"
//   corvane/A1/brightness/set      commands in: 0..100
//   corvane/A1/action              a remote's button: "on" / "off", not retained
//   corvane/house/A/set            house-wide commands in: "ALL_UNITS_OFF",
//                                  "ALL_LIGHTS_ON", "ALL_LIGHTS_OFF"
//   homeassistant/light/corvane/a1/config           discovery, retained: "light"
//   homeassistant/switch/corvane/a1/config          for lamp modules, "switch"
//   homeassistant/binary_sensor/corvane/a1/config   for other modules,
//   homeassistant/device_automation/corvane/a1_on/config   "binary_sensor"
//   homeassistant/device_automation/corvane/a1_off/config  for motion and door
//                                  sensors, two device triggers for a remote
//   homeassistant/button/corvane/house_a_all_units_off/config  (and
//                                  all_lights_on, all_lights_off): one set per
//                                  house code with a module in it
//
// An entity's discovery entry names it by its unique_id ("corvane_a1"), its
// default entity id ("light.corvane_a1"; also as the older object_id for Home
// Assistant before 2025.10) and a device block (name, area, maker "X10").
// Modules are optimistic: X10 modules do not report their state, so Home
// Assistant shows it as assumed. Every entity is available while both the
// host and its back-end are ("availability_mode": "all").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "host/backends/x10.h"

namespace corvane::host::backends {

enum class MqttKind { kModule, kMotion, kDoor, kRemote };

struct MqttDevice {
  std::string code;  // "A1"
  std::string name;
  std::string location;
  bool lamp = false;  // can dim
  ModuleState state;
  MqttKind kind = MqttKind::kModule;
  int off_after = 0;  // seconds, sensors that never send Off
  friend bool operator==(const MqttDevice&, const MqttDevice&) = default;
};

// The house-wide functions, as a button each.
struct HouseButton {
  X10Function function;
  const char* payload;  // "ALL_UNITS_OFF"
  const char* id;       // "all_units_off"
  const char* name;     // "All units off"
};
const std::vector<HouseButton>& HouseButtons();

class MqttTopics {
 public:
  // `base` must be a topic without wildcards; `prefix` is the discovery
  // prefix. See Problem() before use.
  MqttTopics(std::string base, std::string prefix);

  // What is wrong with the base or prefix; empty when they can be used.
  std::string Problem() const;

  const std::string& base() const { return base_; }
  const std::string& prefix() const { return prefix_; }
  // The base as a discovery node id: letters, digits, "_" and "-" only.
  const std::string& node() const { return node_; }

  std::string Availability() const { return base_ + "/status"; }
  std::string BackendAvailability() const { return base_ + "/backend"; }
  std::string State(std::string_view code) const { return base_ + "/" + std::string(code) + "/state"; }
  std::string Brightness(std::string_view code) const { return base_ + "/" + std::string(code) + "/brightness"; }
  std::string Command(std::string_view code) const { return base_ + "/" + std::string(code) + "/set"; }
  std::string BrightnessCommand(std::string_view code) const {
    return base_ + "/" + std::string(code) + "/brightness/set";
  }
  std::string Action(std::string_view code) const { return base_ + "/" + std::string(code) + "/action"; }
  std::string HouseCommand(char house) const { return base_ + "/house/" + std::string(1, house) + "/set"; }
  std::string CommandFilter() const { return base_ + "/+/set"; }
  std::string BrightnessCommandFilter() const { return base_ + "/+/brightness/set"; }
  std::string HouseCommandFilter() const { return base_ + "/house/+/set"; }
  std::string DiscoveryFilter() const { return prefix_ + "/+/" + node_ + "/+/config"; }
  std::string HomeAssistantStatus() const { return prefix_ + "/status"; }

  // Every retained topic a device stands for (its discovery entries, unless
  // `discovery` is false, and its states), with its payload, into `out`.
  void Entries(const MqttDevice& device, std::map<std::string, std::string>& out, bool discovery = true) const;
  // The buttons of a house, into `out`.
  void HouseEntries(char house, std::map<std::string, std::string>& out) const;

  // The device code of a command topic, and whether it sets the brightness.
  struct CommandTopic {
    std::string code;
    bool brightness = false;
  };
  std::optional<CommandTopic> ParseCommand(std::string_view topic) const;
  // The house of a house-wide command topic.
  std::optional<char> ParseHouseCommand(std::string_view topic) const;

 private:
  std::string Config(const MqttDevice& device, std::string_view component, std::string_view id) const;
  // Available while both the host and its back-end are.
  void AddAvailability(nlohmann::json& config) const;
  std::string base_;
  std::string prefix_;
  std::string node_;
};

std::string StatePayload(const ModuleState& state);
// Empty for a state without a level (unknown).
std::string BrightnessPayload(const ModuleState& state);

// A command payload as the host's ExecX10 takes it.
struct MqttCommand {
  std::string command;  // "on", "off" or "dim"
  int level = 0;
};
// "ON"/"OFF" (any case) on a set topic, 0..100 on a brightness topic.
std::optional<MqttCommand> ParseCommandPayload(std::string_view payload, bool brightness);
// "ALL_UNITS_OFF" and the others (any case).
std::optional<X10Function> ParseHousePayload(std::string_view payload);

}  // namespace corvane::host::backends
