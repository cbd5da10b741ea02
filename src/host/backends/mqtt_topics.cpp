#include "host/backends/mqtt_topics.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace corvane::host::backends {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ValidTopicPart(const std::string& s) {
  if (s.empty() || s.size() > 200 || s.front() == '/' || s.back() == '/' || s.front() == '$') return false;
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '+' || c == '#' || c == '\0'; });
}

// A device code as it may stand in a topic: a house letter and digits.
bool DeviceCodeLike(std::string_view code) {
  if (code.size() < 2 || code.size() > 4 || !std::isalpha(static_cast<unsigned char>(code[0]))) return false;
  return std::all_of(code.begin() + 1, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

MqttTopics::MqttTopics(std::string base, std::string prefix) : base_(std::move(base)), prefix_(std::move(prefix)) {
  for (char c : base_) {
    bool keep = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    node_ += keep ? c : '_';
  }
}

std::string MqttTopics::Problem() const {
  if (!ValidTopicPart(base_)) return "the topic base \"" + base_ + "\" is no topic (empty, a wildcard, or \"/\" or \"$\" at an end)";
  if (!ValidTopicPart(prefix_)) return "the discovery prefix \"" + prefix_ + "\" is no topic";
  return {};
}

std::string MqttTopics::Discovery(const MqttDevice& d) const {
  return prefix_ + "/" + (d.lamp ? "light" : "switch") + "/" + node_ + "/" + Lower(d.code) + "/config";
}

std::string MqttTopics::DiscoveryConfig(const MqttDevice& d) const {
  const std::string id = node_ + "_" + Lower(d.code);
  nlohmann::json device = {
      {"identifiers", {id}},
      {"name", d.name},
      {"manufacturer", "X10"},
      {"model", std::string(d.lamp ? "Lamp module " : "Appliance module ") + d.code},
  };
  if (!d.location.empty()) device["suggested_area"] = d.location;
  nlohmann::json config = {
      {"name", nullptr},  // the entity is the device
      {"unique_id", id},
      {"object_id", id},
      {"device", device},
      {"state_topic", State(d.code)},
      {"command_topic", Command(d.code)},
      {"payload_on", "ON"},
      {"payload_off", "OFF"},
      {"availability_topic", Availability()},
      {"payload_available", "online"},
      {"payload_not_available", "offline"},
      {"optimistic", true},
      {"qos", 1},
  };
  if (d.lamp) {
    config["brightness_state_topic"] = Brightness(d.code);
    config["brightness_command_topic"] = BrightnessCommand(d.code);
    config["brightness_scale"] = 100;
    // A brightness alone, not a brightness and then "ON" (which would undo a dim).
    config["on_command_type"] = "brightness";
  }
  return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<MqttTopics::CommandTopic> MqttTopics::ParseCommand(std::string_view topic) const {
  if (topic.size() <= base_.size() + 1 || topic.compare(0, base_.size(), base_) != 0 || topic[base_.size()] != '/') {
    return std::nullopt;
  }
  std::string_view rest = topic.substr(base_.size() + 1);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view code = rest.substr(0, slash);
  std::string_view tail = rest.substr(slash);
  if (!DeviceCodeLike(code)) return std::nullopt;
  if (tail == "/set") return CommandTopic{std::string(code), false};
  if (tail == "/brightness/set") return CommandTopic{std::string(code), true};
  return std::nullopt;
}

std::string StatePayload(const ModuleState& state) {
  switch (state.kind) {
    case ModuleState::Kind::kOn:
    case ModuleState::Kind::kDimmed:
      return "ON";
    case ModuleState::Kind::kOff:
      return "OFF";
    case ModuleState::Kind::kUnknown:
      break;
  }
  return "None";
}

std::string BrightnessPayload(const ModuleState& state) {
  if (state.kind == ModuleState::Kind::kUnknown) return {};
  return std::to_string(state.level);
}

std::optional<MqttCommand> ParseCommandPayload(std::string_view payload, bool brightness) {
  while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.back()))) payload.remove_suffix(1);
  while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.front()))) payload.remove_prefix(1);
  if (payload.empty() || payload.size() > 8) return std::nullopt;
  if (!brightness) {
    const std::string p = Lower(payload);
    if (p == "on") return MqttCommand{"on", 100};
    if (p == "off") return MqttCommand{"off", 0};
    return std::nullopt;
  }
  int level = 0;
  for (char c : payload) {
    if (c < '0' || c > '9') return std::nullopt;
    level = level * 10 + (c - '0');
    if (level > 100) return std::nullopt;
  }
  return MqttCommand{"dim", level};
}

}  // namespace corvane::host::backends
