// The MQTT topics and payloads of the host's devices, and their Home
// Assistant discovery entries.
//
// For a device "A1" under the topic base "corvane":
//   corvane/status                 "online" / "offline", retained (the will)
//   corvane/A1/state               "ON", "OFF" or "None" (unknown), retained
//   corvane/A1/brightness          0..100, retained; lamp modules only
//                                  (cleared while the state is unknown)
//   corvane/A1/set                 commands in: "ON" or "OFF"
//   corvane/A1/brightness/set      commands in: 0..100
//   homeassistant/light/corvane/a1/config    discovery, retained: "light" for
//   homeassistant/switch/corvane/a1/config   lamp modules, "switch" otherwise
//
// The discovery entry names the device by its unique_id
// ("corvane_a1") and a device block (name, area, maker "X10"), and marks the
// entity optimistic: X10 modules do not report their state, so Home
// Assistant shows it as assumed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/backends/x10.h"

namespace corvane::host::backends {

struct MqttDevice {
  std::string code;  // "A1"
  std::string name;
  std::string location;
  bool lamp = false;  // can dim
  ModuleState state;
  friend bool operator==(const MqttDevice&, const MqttDevice&) = default;
};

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
  std::string State(std::string_view code) const { return base_ + "/" + std::string(code) + "/state"; }
  std::string Brightness(std::string_view code) const { return base_ + "/" + std::string(code) + "/brightness"; }
  std::string Command(std::string_view code) const { return base_ + "/" + std::string(code) + "/set"; }
  std::string BrightnessCommand(std::string_view code) const {
    return base_ + "/" + std::string(code) + "/brightness/set";
  }
  std::string CommandFilter() const { return base_ + "/+/set"; }
  std::string BrightnessCommandFilter() const { return base_ + "/+/brightness/set"; }
  std::string DiscoveryFilter() const { return prefix_ + "/+/" + node_ + "/+/config"; }
  std::string HomeAssistantStatus() const { return prefix_ + "/status"; }

  std::string Discovery(const MqttDevice& device) const;
  std::string DiscoveryConfig(const MqttDevice& device) const;  // JSON

  // The device code of a command topic, and whether it sets the brightness.
  struct CommandTopic {
    std::string code;
    bool brightness = false;
  };
  std::optional<CommandTopic> ParseCommand(std::string_view topic) const;

 private:
  std::string base_;
  std::string prefix_;
  std::string node_;
};

std::string StatePayload(const ModuleState& state);
// Empty for a state without a level (unknown): the retained value is cleared.
std::string BrightnessPayload(const ModuleState& state);

// A command payload as the host's ExecX10 takes it.
struct MqttCommand {
  std::string command;  // "on", "off" or "dim"
  int level = 0;
};
// "ON"/"OFF" (any case) on a set topic, 0..100 on a brightness topic.
std::optional<MqttCommand> ParseCommandPayload(std::string_view payload, bool brightness);

}  // namespace corvane::host::backends
