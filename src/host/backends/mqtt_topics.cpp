/*
 * Builds the topics and JSON payloads that describe X10 devices to Home Assistant, and turns
 * command topics and payloads back into codes, houses and levels. Entries and HouseEntries add
 * topic and payload pairs to the caller's map, with Config and AddAvailability supplying the JSON.
 * In the other direction ParseCommand or ParseHouseCommand takes the topic apart and the matching
 * payload parser checks the text; nullopt means that it is no valid command. Nothing here talks to
 * a broker.
 */
#include "host/backends/mqtt_topics.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace corvane::host::backends {

namespace {

// Inner slashes are allowed: "home/x10" passes, while "/home", "home/", "$SYS" and "a+b" do not.
// MQTT forbids the wildcards + and # in a topic that is published to.
bool ValidTopicPart(const std::string& s) {
  if (s.empty() || s.size() > 200 || s.front() == '/' || s.back() == '/' || s.front() == '$') return false;
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '+' || c == '#' || c == '\0'; });
}

// A device code as it may stand in a topic: a house letter and digits.
bool DeviceCodeLike(std::string_view code) {
  // Checks the shape alone: "z999" passes and is left for the device lookup to refuse.
  if (code.size() < 2 || code.size() > 4 || !std::isalpha(static_cast<unsigned char>(code[0]))) return false;
  return std::all_of(code.begin() + 1, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

MqttTopics::MqttTopics(std::string base, std::string prefix) : base_(std::move(base)), prefix_(std::move(prefix)) {
  // Discovery wants the node as a single topic level of plain characters, so "home/x10" becomes
  // "home_x10".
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

// One table serves both the button configurations and ParseHousePayload, so what a button sends is
// what the parser knows. Payloads must stay in capitals, as the parser upper-cases its input.
const std::vector<HouseButton>& HouseButtons() {
  static const std::vector<HouseButton> buttons = {
      {X10Function::kAllUnitsOff, "ALL_UNITS_OFF", "all_units_off", "All units off"},
      {X10Function::kAllLightsOn, "ALL_LIGHTS_ON", "all_lights_on", "All lights on"},
      {X10Function::kAllLightsOff, "ALL_LIGHTS_OFF", "all_lights_off", "All lights off"},
  };
  return buttons;
}

namespace {

std::string Dump(const nlohmann::json& config) {
  // A name may hold bytes that are not valid UTF-8; `replace` substitutes a character there, where
  // the default handler would throw.
  return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void MqttTopics::AddAvailability(nlohmann::json& config) const {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& topic : {Availability(), BackendAvailability()}) {
    list.push_back({{"topic", topic}, {"payload_available", "online"}, {"payload_not_available", "offline"}});
  }
  config["availability"] = std::move(list);
  // "all" makes an entity available only while both topics say "online".
  config["availability_mode"] = "all";
}

std::string MqttTopics::Config(const MqttDevice& d, std::string_view component, std::string_view id) const {
  const std::string device_id = node_ + "_" + Lower(d.code);
  const char* model = d.kind == MqttKind::kMotion ? "Motion sensor "
                      : d.kind == MqttKind::kDoor ? "Door sensor "
                      : d.kind == MqttKind::kRemote ? "Remote button "
                      : d.lamp                       ? "Lamp module "
                                                     : "Appliance module ";
  nlohmann::json device = {
      {"identifiers", {device_id}},
      {"name", d.name},
      {"manufacturer", "X10"},
      {"model", model + d.code},
  };
  if (!d.location.empty()) device["suggested_area"] = d.location;
  if (component == "device_automation") {
    // The id carries the button: "corvane_a1_on" ends in "_on", while the last three characters of
    // "corvane_a1_off" are "off".
    const bool on = id.size() > 3 && id.substr(id.size() - 3) == "_on";
    return Dump({
        {"automation_type", "trigger"},
        {"topic", Action(d.code)},
        {"type", "button_short_press"},
        {"subtype", on ? "turn_on" : "turn_off"},
        {"payload", on ? "on" : "off"},
        {"qos", 1},
        {"device", device},
    });
  }
  nlohmann::json config = {
      {"name", nullptr},  // the entity is the device
      {"unique_id", id},
      {"default_entity_id", std::string(component) + "." + std::string(id)},
      {"object_id", id},  // Home Assistant before 2025.10
      {"device", device},
      {"state_topic", State(d.code)},
      {"payload_on", "ON"},
      {"payload_off", "OFF"},
      {"qos", 1},
  };
  AddAvailability(config);
  if (component == "binary_sensor") {
    config["device_class"] = d.kind == MqttKind::kDoor ? "door" : "motion";
    // Home Assistant itself turns the sensor off after this many seconds; without a positive value
    // the key is left out.
    if (d.off_after > 0) config["off_delay"] = d.off_after;
    return Dump(config);
  }
  config["command_topic"] = Command(d.code);
  // Home Assistant shows the commanded state at once, without waiting for the state topic to
  // confirm it.
  config["optimistic"] = true;
  if (d.lamp) {
    config["brightness_state_topic"] = Brightness(d.code);
    config["brightness_command_topic"] = BrightnessCommand(d.code);
    config["brightness_scale"] = 100;
    // A brightness alone, not a brightness and then "ON" (which would undo a dim).
    config["on_command_type"] = "brightness";
  }
  return Dump(config);
}

// Adds to `out` without clearing it, so several devices can share one map. With the default
// settings, lamp module A1 gives homeassistant/light/corvane/a1/config with the id corvane_a1; a
// remote gets two trigger entries, a1_on and a1_off, under one device.
void MqttTopics::Entries(const MqttDevice& d, std::map<std::string, std::string>& out, bool discovery) const {
  const std::string id = node_ + "_" + Lower(d.code);
  auto entry = [&](std::string_view component, const std::string& object) {
    if (!discovery) return;
    out[prefix_ + "/" + std::string(component) + "/" + node_ + "/" + object + "/config"] =
        Config(d, component, component == "device_automation" ? node_ + "_" + object : id);
  };
  switch (d.kind) {
    case MqttKind::kModule:
      entry(d.lamp ? "light" : "switch", Lower(d.code));
      break;
    case MqttKind::kMotion:
    case MqttKind::kDoor:
      entry("binary_sensor", Lower(d.code));
      break;
    case MqttKind::kRemote:
      entry("device_automation", Lower(d.code) + "_on");
      entry("device_automation", Lower(d.code) + "_off");
      break;
  }
  out[State(d.code)] = StatePayload(d.state);
  // An unknown state has no level to show, so the topic is left out; a caller comparing two maps
  // sees it vanish and can clear it.
  if (d.lamp && d.kind == MqttKind::kModule && d.state.kind != ModuleState::Kind::kUnknown) {
    out[Brightness(d.code)] = BrightnessPayload(d.state);
  }
}

void MqttTopics::HouseEntries(char house, std::map<std::string, std::string>& out) const {
  // Ids and discovery topics take the letter in lower case, while the visible name keeps it as
  // passed.
  const std::string h(1, static_cast<char>(std::tolower(static_cast<unsigned char>(house))));
  nlohmann::json device = {
      {"identifiers", {node_ + "_house_" + h}},
      {"name", "X10 house " + std::string(1, house)},
      {"manufacturer", "X10"},
      {"model", "House code " + std::string(1, house)},
  };
  for (const auto& b : HouseButtons()) {
    const std::string id = node_ + "_house_" + h + "_" + b.id;
    nlohmann::json config = {
        {"name", b.name},
        {"unique_id", id},
        {"default_entity_id", "button." + id},
        {"object_id", id},
        {"device", device},
        {"command_topic", HouseCommand(house)},
        {"payload_press", b.payload},
        {"qos", 1},
    };
    AddAvailability(config);
    out[prefix_ + "/button/" + node_ + "/house_" + h + "_" + b.id + "/config"] = Dump(config);
  }
}

std::optional<char> MqttTopics::ParseHouseCommand(std::string_view topic) const {
  const std::string head = base_ + "/house/";
  // The 5 is the house letter plus "/set": "corvane/house/a/set" has 14 + 5 = 19 characters and
  // gives 'A'. The exact length also keeps the index below in range.
  if (topic.size() != head.size() + 5 || topic.compare(0, head.size(), head) != 0) return std::nullopt;
  if (topic.substr(head.size() + 1) != "/set") return std::nullopt;
  const char h = static_cast<char>(std::toupper(static_cast<unsigned char>(topic[head.size()])));
  if (h < 'A' || h > 'P') return std::nullopt;
  return h;
}

std::optional<MqttTopics::CommandTopic> MqttTopics::ParseCommand(std::string_view topic) const {
  // The base may itself contain slashes, so it is compared as a whole. "corvane/a1/brightness/set"
  // gives the code "a1" and the tail "/brightness/set". The size test comes first and keeps
  // topic[base_.size()] in range.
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
  // Home Assistant reads "None" as an unknown state.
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
  // "45" goes 4, 45; "101" goes 1, 10, 101 and is refused. Testing inside the loop keeps a long
  // number from overflowing. A 0 stays a dim to 0 and does not become "off".
  int level = 0;
  for (char c : payload) {
    if (c < '0' || c > '9') return std::nullopt;
    level = level * 10 + (c - '0');
    if (level > 100) return std::nullopt;
  }
  return MqttCommand{"dim", level};
}

}  // namespace corvane::host::backends

namespace corvane::host::backends {

std::optional<X10Function> ParseHousePayload(std::string_view payload) {
  while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.back()))) payload.remove_suffix(1);
  while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.front()))) payload.remove_prefix(1);
  std::string p;
  // The cut at 20 only bounds the work: the longest known payload has 14 characters, so a
  // shortened text cannot match.
  for (char c : payload.substr(0, 20)) p += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& b : HouseButtons())
    if (p == b.payload) return b.function;
  return std::nullopt;
}

}  // namespace corvane::host::backends
