#include "host/device_hub.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <fstream>

#include "automation/error.h"
#include "automation/object.h"
#include "automation/trim.h"
#include "host/host_objects.h"

namespace corvane::host {

using automation::Error;
using backends::ModuleState;

namespace {

constexpr const char* kX10Log = "X10";
constexpr const char* kMqttLog = "MQTT";

std::optional<uint16_t> Port(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return std::nullopt;
  return static_cast<uint16_t>(n);
}

std::string CommandOf(const ModuleState& s) {
  switch (s.kind) {
    case ModuleState::Kind::kOn:
      return "on";
    case ModuleState::Kind::kOff:
      return "off";
    default:
      return "dim";
  }
}

}  // namespace

ModuleState StateOf(int32_t status, int32_t level) {
  switch (status) {
    case kStatusOn:
      return ModuleState::On();
    case kStatusOff:
      return ModuleState::Off();
    case kStatusDimmed:
      return ModuleState::Dimmed(level);
    default:
      return ModuleState::Unknown();
  }
}

DeviceHubSettings ReadDeviceHubSettings(IniStore& ini, const std::filesystem::path& config_dir) {
  DeviceHubSettings s;
  auto get = [&](const char* section, const char* key) {
    return std::string(automation::Trim(ini.Get(kHostSettingsFile, section, key).value_or(""), automation::kBlanksAndBreaks));
  };
  const std::string backend = automation::Lower(get("Devices", "Backend"));
  if (backend == "mochad") {
    s.backend = DeviceHubSettings::Backend::kMochad;
  } else if (!backend.empty() && backend != "simulated") {
    s.problems.push_back("Backend=" + backend + " in settings.ini is neither simulated nor mochad; the devices are simulated");
  }
  if (std::string host = get("Devices", "MochadHost"); !host.empty()) s.mochad.connection.host = host;
  if (std::string port = get("Devices", "MochadPort"); !port.empty()) {
    if (auto p = Port(port)) {
      s.mochad.connection.port = *p;
    } else {
      s.problems.push_back("MochadPort=" + port + " in settings.ini is no port; 1099 is used");
    }
  }
  const std::string dim = automation::Lower(get("Devices", "DimMethod"));
  if (dim == "xdim") {
    s.mochad.dim_method = backends::DimMethod::kExtended;
  } else if (!dim.empty() && dim != "steps") {
    s.problems.push_back("DimMethod=" + dim + " in settings.ini is neither steps nor xdim; steps are used");
  }

  const std::string broker = get("MQTT", "Broker");
  if (!ini.Get(kHostSettingsFile, "MQTT", "Password").value_or("").empty()) {
    s.problems.push_back("settings.ini holds an MQTT Password, which is not used: name a PasswordFile instead");
  }
  if (broker.empty()) return s;
  backends::MqttSettings m;
  m.host = broker;
  if (std::string port = get("MQTT", "Port"); !port.empty()) {
    if (auto p = Port(port)) {
      m.port = *p;
    } else {
      s.problems.push_back("Port=" + port + " in the MQTT settings is no port; 1883 is used");
    }
  }
  m.user = get("MQTT", "User");
  if (std::string file = get("MQTT", "PasswordFile"); !file.empty()) {
    std::filesystem::path path = file;
    if (path.is_relative()) path = config_dir / path;
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
      s.problems.push_back("Cannot read the MQTT password file " + path.string() + "; MQTT is off");
      return s;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m.password = line;
  }
  if (std::string base = get("MQTT", "TopicBase"); !base.empty()) m.base = base;
  if (std::string prefix = get("MQTT", "DiscoveryPrefix"); !prefix.empty()) m.discovery_prefix = prefix;
  m.client_id = get("MQTT", "ClientId");
  s.mqtt = std::move(m);
  return s;
}

DeviceHub::DeviceHub(boost::asio::io_context& loop, std::shared_ptr<DeviceStore> devices, DeviceHubSettings settings,
                     Hooks hooks)
    : loop_(loop), devices_(std::move(devices)), hooks_(std::move(hooks)) {
  for (const auto& p : settings.problems) hooks_.log("Host", p);
  if (settings.backend == DeviceHubSettings::Backend::kMochad) {
    backends::BackendListener& listener = *this;
    backend_ = std::make_unique<backends::MochadBackend>(loop, settings.mochad, listener);
  } else {
    backend_ = std::make_unique<backends::SimulatedBackend>();
  }
  if (settings.mqtt) {
    backends::MqttBridge::Handlers h;
    h.command = [this](const std::string& code, const std::string& command, int level) {
      if (hooks_.mqtt_command) hooks_.mqtt_command(code, command, level);
    };
    h.connection = [this](bool, const std::string& text) { hooks_.log(kMqttLog, text); };
    h.note = [this](const std::string& text) { hooks_.log(kMqttLog, text); };
    mqtt_ = std::make_unique<backends::MqttBridge>(loop, std::move(*settings.mqtt), std::move(h));
  }
}

DeviceHub::~DeviceHub() = default;

std::vector<std::string> DeviceHub::Codes() const {
  std::vector<std::string> codes;
  for (const auto& v : devices_->Views()) codes.push_back(v.house_code + v.unit_code);
  return codes;
}

void DeviceHub::Start() {
  backend_->Listed(Codes());
  backend_->Start();
  if (mqtt_) {
    mqtt_->SetDevices(MqttDevices());
    mqtt_->Start();
  }
}

void DeviceHub::Stop(std::function<void()> done) {
  backend_->Stop();
  if (mqtt_) return mqtt_->Stop(std::move(done));
  if (done) done();
}

std::vector<backends::MqttDevice> DeviceHub::MqttDevices() const {
  std::vector<backends::MqttDevice> out;
  for (const auto& v : devices_->Views()) {
    out.push_back({v.house_code + v.unit_code, v.name, v.location, v.can_dim, StateOf(v.status, v.level)});
  }
  return out;
}

void DeviceHub::DevicesReplaced() {
  backend_->Listed(Codes());
  if (mqtt_) mqtt_->SetDevices(MqttDevices());
}

SwitchResult DeviceHub::Switch(std::string_view code, std::string_view command, std::optional<int32_t> level,
                               bool require_device) {
  auto address = ParseAddress(code);
  if (!address) throw Error(automation::err::kInvalidProcedureCall, "\"" + std::string(code) + "\" is no X10 device code");
  const std::string key = address->house + std::to_string(address->unit);
  std::optional<DeviceView> device;
  for (auto& v : devices_->Views()) {
    if (v.house_code + v.unit_code == key) device = v;
  }
  if (!device && require_device) throw Error(automation::err::kInvalidProcedureCall, "No device " + key);
  const bool lamp = device ? device->can_dim : true;
  const ModuleState before = device ? StateOf(device->status, device->level) : ModuleState::Unknown();
  const DeviceState next = ApplyX10Command(command, level, lamp);
  const ModuleState after = StateOf(next.status, next.level);
  backends::SendResult sent = backend_->Send({key, before, after, lamp});
  if (!sent.sent) {
    throw Error(automation::err::kInvalidProcedureCall, key + " " + std::string(command) + " was not sent: " + sent.why);
  }
  SwitchResult r = devices_->Switch(code, command, level, require_device);
  if (mqtt_ && r.has_device) {
    auto publish = [this, key, after] { mqtt_->StateChanged(key, after); };
    if (loop_.get_executor().running_in_this_thread()) {
      publish();
    } else {
      boost::asio::post(loop_, publish);
    }
  }
  return r;
}

void DeviceHub::Heard(const backends::X10Event& event) {
  const std::string house(1, event.house);
  for (const auto& v : devices_->Views()) {
    // Units above 16 are no X10 address: not even a house-wide function reaches them.
    if (v.house_code != house || v.unit_code.size() > 2 || std::stoi(v.unit_code) > backends::kX10MaxUnit) continue;
    if (!event.HouseWide()) {
      bool addressed = false;
      for (int u : event.units) addressed = addressed || v.unit_code == std::to_string(u);
      if (!addressed) continue;
    }
    const ModuleState before = StateOf(v.status, v.level);
    std::optional<ModuleState> after = backends::ApplyFunction(before, event.function, event.steps, v.can_dim);
    if (!after || *after == before) continue;
    const std::string code = v.house_code + v.unit_code;
    SwitchResult r = devices_->Switch(code, CommandOf(*after), after->level, true);
    hooks_.log(kX10Log, code + " " + CommandOf(*after) +
                            (after->kind == ModuleState::Kind::kDimmed ? " " + std::to_string(after->level) : "") +
                            ": status " + std::to_string(r.status) + " (" + (event.transmitted ? "Tx " : "Rx ") +
                            (event.radio ? "RF " : "PL ") + std::string(backends::FunctionName(event.function)) + ")");
    if (mqtt_) mqtt_->StateChanged(code, *after);
    if (hooks_.heard) hooks_.heard(r);
  }
}

void DeviceHub::ConnectionChanged(bool, const std::string& text) { hooks_.log(kX10Log, text); }

void DeviceHub::Note(const std::string& text) { hooks_.log(kX10Log, text); }

std::vector<std::string> DeviceHub::StatusLines() const {
  return {"Devices: " + backend_->Status(), "MQTT: " + (mqtt_ ? mqtt_->Status() : std::string("off"))};
}

}  // namespace corvane::host
