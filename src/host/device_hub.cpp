#include "host/device_hub.h"

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fstream>

#include "automation/error.h"
#include "automation/object.h"
#include "automation/trim.h"
#include "host/host_objects.h"

namespace corvane::host {

using automation::Error;
using backends::ModuleState;
using backends::X10Function;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kX10Log = "X10";
constexpr const char* kMqttLog = "MQTT";

std::optional<int> Bounded(const std::string& text, int min, int max) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < min || n > max) return std::nullopt;
  return n;
}

std::optional<uint16_t> Port(const std::string& text) {
  auto n = Bounded(text, 1, 65535);
  if (!n) return std::nullopt;
  return static_cast<uint16_t>(*n);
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

// 99000 → "99,000".
std::string Thousands(size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A tag of this machine and site: the same at every start, another for
// another site or machine (two hosts on one broker must not share an id).
std::string SiteTag(const std::filesystem::path& config_dir) {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  std::error_code ec;
  std::filesystem::path where = std::filesystem::weakly_canonical(config_dir, ec);
  if (ec) where = config_dir;
  const std::string text = std::string(name) + "\n" + where.string();
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int shift = 28; shift >= 0; shift -= 4) out += hex[(h >> shift) & 0xF];
  return out;
}

backends::MqttKind MqttKindOf(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::kMotion:
      return backends::MqttKind::kMotion;
    case DeviceKind::kDoor:
      return backends::MqttKind::kDoor;
    case DeviceKind::kRemote:
      return backends::MqttKind::kRemote;
    case DeviceKind::kModule:
      break;
  }
  return backends::MqttKind::kModule;
}

// Units above 16 are no X10 address: nothing on the line reaches them.
bool X10Unit(const DeviceInfo& info) {
  return info.unit.size() <= 2 && std::stoi(info.unit) <= backends::kX10MaxUnit;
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
  s.kept_states = config_dir / kKeptStatesFile;
  auto get = [&](const char* section, const char* key) {
    return std::string(automation::Trim(ini.Get(kHostSettingsFile, section, key).value_or(""), automation::kBlanksAndBreaks));
  };
  // A value such as "mochad   ; the back-end" is taken whole: say so.
  static constexpr std::pair<const char*, const char*> kHostKeys[] = {
      {"Settings", "Version"},    {"Settings", "Latitude"},  {"Settings", "Longitude"},
      {"Devices", "Backend"},     {"Devices", "MochadHost"}, {"Devices", "MochadPort"},
      {"Devices", "Send"},        {"Devices", "DimMethod"},  {"Devices", "DimSteps"},
      {"MQTT", "Broker"},         {"MQTT", "Port"},          {"MQTT", "User"},
      {"MQTT", "PasswordFile"},   {"MQTT", "TopicBase"},     {"MQTT", "DiscoveryPrefix"},
      {"MQTT", "ClientId"},
  };
  for (const auto& [section, key] : kHostKeys) {
    const std::string value = get(section, key);
    const size_t at = value.find(';');
    if (at == std::string::npos || at == 0 || (value[at - 1] != ' ' && value[at - 1] != '\t')) continue;
    s.problems.push_back(std::string(key) + " in the section [" + section +
                         "] of settings.ini ends in a comment, which is read as part of the value (\"" +
                         value.substr(0, 60) + "\"): put comments on lines of their own");
  }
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
  const std::string send = automation::Lower(get("Devices", "Send"));
  if (send == "rf") {
    s.mochad.route.radio = true;
  } else if (!send.empty() && send != "pl") {
    s.problems.push_back("Send=" + send + " in settings.ini is neither pl nor rf; the power line is used");
  }
  const std::string dim = automation::Lower(get("Devices", "DimMethod"));
  if (dim == "xdim") {
    s.mochad.route.dim_method = backends::DimMethod::kExtended;
  } else if (!dim.empty() && dim != "steps") {
    s.problems.push_back("DimMethod=" + dim + " in settings.ini is neither steps nor xdim; steps are used");
  }
  if (std::string steps = get("Devices", "DimSteps"); !steps.empty()) {
    if (auto n = Bounded(steps, 1, backends::kDimSteps)) {
      s.mochad.route.dim_steps = *n;
    } else {
      s.problems.push_back("DimSteps=" + steps + " in settings.ini is no number from 1 to 31; 31 is used");
    }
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
  if (m.client_id.empty()) {
    m.client_id = "corvane-" + backends::MqttTopics(m.base, m.discovery_prefix).node() + "-" + SiteTag(config_dir);
  }
  s.mqtt = std::move(m);
  return s;
}

KeptStates ReadKeptStates(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text(kMaxKeptStatesBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseKeptStates(text);
}

// The hub's timers and the log's rate limit, on the loop.
struct DeviceHub::Timers {
  explicit Timers(boost::asio::io_context& loop) : keep(loop), log(loop) {}
  boost::asio::steady_timer keep;
  bool keep_pending = false;
  std::string kept;  // the text last written
  bool keep_failed = false;
  std::map<std::string, std::unique_ptr<boost::asio::steady_timer>> off;  // code → a sensor's off-after
  struct Source {
    Clock::time_point window_start{};
    size_t lines = 0;
    size_t dropped = 0;
  };
  std::map<std::string, Source> sources;
  boost::asio::steady_timer log;
  bool log_pending = false;
};

DeviceHub::DeviceHub(boost::asio::io_context& loop, std::shared_ptr<DeviceStore> devices, DeviceHubSettings settings,
                     Hooks hooks)
    : loop_(loop), devices_(std::move(devices)), hooks_(std::move(hooks)), timers_(std::make_unique<Timers>(loop)) {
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
      // The real state, also when the command failed: Home Assistant shows
      // a command as done until it hears otherwise.
      if (auto d = devices_->Find(code); d && mqtt_) mqtt_->Confirm(d->info->Code(), StateOf(d->state.status, d->state.level));
    };
    h.house = [this](char house, X10Function function) {
      try {
        SwitchHouse(house, function);
      } catch (const std::exception& e) {
        Log(kMqttLog, "The command " + std::string(backends::FunctionName(function)) + " for house " +
                          std::string(1, house) + " failed: " + e.what());
      }
    };
    // Once per change of the connection: never hidden by the rate limit.
    h.connection = [this](bool, const std::string& text) { hooks_.log(kMqttLog, text); };
    h.note = [this](const std::string& text) { Log(kMqttLog, text); };
    mqtt_ = std::make_unique<backends::MqttBridge>(loop, std::move(*settings.mqtt), std::move(h));
    settings.mqtt.reset();
  }
  settings_ = std::move(settings);
}

DeviceHub::~DeviceHub() = default;

void DeviceHub::Log(const std::string& type, const std::string& text) {
  Timers::Source& s = timers_->sources[type];
  const auto now = Clock::now();
  if (now - s.window_start >= settings_.log_window) {
    if (s.dropped > 0) hooks_.log(type, Summary(s.dropped));
    s = {now, 0, 0};
  }
  if (++s.lines <= kLogLinesPerWindow) return hooks_.log(type, text);
  ++s.dropped;
  if (timers_->log_pending) return;
  // The summary comes when the window ends, also if nothing follows.
  timers_->log_pending = true;
  timers_->log.expires_at(s.window_start + settings_.log_window);
  timers_->log.async_wait([this, type](const boost::system::error_code& ec) {
    if (ec) return;
    timers_->log_pending = false;
    for (auto& [name, source] : timers_->sources) {
      if (source.dropped == 0) continue;
      hooks_.log(name, Summary(source.dropped));
      source = {Clock::now(), 0, 0};
    }
  });
}

std::string DeviceHub::Summary(size_t dropped) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings_.log_window).count();
  return "\xE2\x80\xA6 and " + Thousands(dropped) + " more changes in the last " + std::to_string(seconds) + " s";
}

std::vector<std::string> DeviceHub::Codes() const {
  std::vector<std::string> codes;
  for (const auto& d : devices_->Snapshots())
    if (!d.info->Reports()) codes.push_back(d.info->Code());
  return codes;
}

void DeviceHub::Start() {
  backend_->Listed(Codes());
  backend_->Start();
  if (mqtt_) {
    mqtt_->SetDevices(MqttDevices());
    mqtt_->SetBackendOnline(backend_->Online());
    mqtt_->Start();
  }
}

void DeviceHub::Stop(std::function<void()> done) {
  backend_->Stop();
  timers_->off.clear();
  if (timers_->keep_pending) {
    timers_->keep.cancel();
    KeepNow();
  }
  if (mqtt_) return mqtt_->Stop(std::move(done));
  if (done) done();
}

std::vector<backends::MqttDevice> DeviceHub::MqttDevices() const {
  std::vector<backends::MqttDevice> out;
  for (const auto& d : devices_->Snapshots()) {
    const DeviceInfo& i = *d.info;
    out.push_back({i.Code(), i.name, i.location, i.can_dim, StateOf(d.state.status, d.state.level), MqttKindOf(i.kind),
                   i.off_after});
  }
  return out;
}

void DeviceHub::DevicesReplaced() {
  backend_->Listed(Codes());
  if (mqtt_) mqtt_->SetDevices(MqttDevices());
}

backends::ModuleRoute DeviceHub::Route(const DeviceInfo& info) const {
  backends::ModuleRoute route = settings_.mochad.route;
  if (info.medium != DeviceMedium::kDefault) route.radio = info.medium == DeviceMedium::kRadio;
  if (info.dim != DeviceDim::kDefault) {
    route.dim_method = info.dim == DeviceDim::kExtended ? backends::DimMethod::kExtended : backends::DimMethod::kSteps;
  }
  if (info.dim_steps > 0) route.dim_steps = info.dim_steps;
  return route;
}

SwitchResult DeviceHub::Switch(std::string_view code, std::string_view command, std::optional<int32_t> level,
                               bool require_device) {
  auto address = ParseAddress(code);
  if (!address) throw Error(automation::err::kInvalidProcedureCall, "\"" + std::string(code) + "\" is no X10 device code");
  const std::string key = address->house + std::to_string(address->unit);
  std::optional<DeviceStore::Snapshot> device = devices_->Find(key);
  if (!device && require_device) throw Error(automation::err::kInvalidProcedureCall, "No device " + key);
  if (device && device->info->Reports() && !backend_->KeepsListedStates()) {
    throw Error(automation::err::kInvalidProcedureCall,
                key + " is a " + std::string(KindName(device->info->kind)) + ": it reports, it cannot be switched");
  }
  const bool lamp = device ? device->info->can_dim : true;
  const ModuleState before = device ? StateOf(device->state.status, device->state.level) : ModuleState::Unknown();
  const DeviceState next = ApplyX10Command(command, level, lamp);
  const ModuleState after = StateOf(next.status, next.level);
  backends::SwitchOrder order{key, before, after, lamp, device ? Route(*device->info) : settings_.mochad.route};
  backends::SendResult sent = backend_->Send(order);
  if (!sent.sent) {
    throw Error(automation::err::kInvalidProcedureCall, key + " " + std::string(command) + " was not sent: " + sent.why);
  }
  SwitchResult r = devices_->Switch(code, command, level, require_device);
  if (r.has_device) {
    auto changed = [this, info = device->info, after] { Changed(*info, after); };
    if (loop_.get_executor().running_in_this_thread()) {
      changed();
    } else {
      boost::asio::post(loop_, changed);
    }
  }
  return r;
}

std::vector<SwitchResult> DeviceHub::SwitchHouse(char house, X10Function function) {
  backends::X10Event event;
  event.house = house;
  event.function = function;
  if (!event.HouseWide() || house < 'A' || house > 'P') {
    throw Error(automation::err::kInvalidProcedureCall, "no house-wide function for house " + std::string(1, house));
  }
  backends::HouseOrder order{house, function, settings_.mochad.route.radio, {}};
  bool all_radio = true;
  bool any = false;
  for (const auto& d : devices_->Snapshots()) {
    const DeviceInfo& i = *d.info;
    if (i.house[0] != house || i.Reports() || !X10Unit(i)) continue;
    const ModuleState before = StateOf(d.state.status, d.state.level);
    auto after = backends::ApplyFunction(before, function, 0, i.can_dim);
    const backends::ModuleRoute route = Route(i);
    any = true;
    all_radio = all_radio && route.radio;
    if (after && *after != before) order.units.push_back({i.Code(), before, *after, i.can_dim, route});
  }
  // By radio only when every module of the house is reached by radio: the
  // power line's one function reaches them all, listed or not.
  order.radio = any ? all_radio : order.radio;
  backends::SendResult sent = backend_->SendHouse(order);
  if (!sent.sent) {
    throw Error(automation::err::kInvalidProcedureCall,
                std::string(backends::FunctionName(function)) + " for house " + std::string(1, house) +
                    " was not sent: " + sent.why);
  }
  Log(kX10Log, "House " + std::string(1, house) + ": " + std::string(backends::FunctionName(function)) + " sent");
  return Apply(event, std::string("sent ") + (order.radio ? "RF " : "PL ") +
                          std::string(backends::FunctionName(function)));
}

void DeviceHub::Heard(const backends::X10Event& event) {
  Apply(event, std::string(event.transmitted ? "Tx " : "Rx ") +
                   (event.security.empty() ? (event.radio ? "RF " : "PL ") : "RFSEC ") +
                   std::string(backends::FunctionName(event.function)));
}

std::vector<SwitchResult> DeviceHub::Apply(const backends::X10Event& event, const std::string& how) {
  std::vector<SwitchResult> results;
  const std::string house(1, event.house);
  for (const auto& d : devices_->Snapshots()) {
    const DeviceInfo& i = *d.info;
    if (!event.security.empty()) {
      if (i.security != event.security) continue;
    } else {
      if (i.house != house || !X10Unit(i)) continue;
      // Sensors and remotes are no modules: only their own reports count.
      if (event.HouseWide() && i.Reports()) continue;
      if (!event.HouseWide()) {
        bool addressed = false;
        for (int u : event.units) addressed = addressed || i.unit == std::to_string(u);
        if (!addressed) continue;
      }
    }
    const ModuleState before = StateOf(d.state.status, d.state.level);
    std::optional<ModuleState> after =
        backends::ApplyFunction(before, event.function, event.steps, i.can_dim, Route(i).dim_steps);
    if (i.kind == DeviceKind::kRemote && mqtt_ &&
        (event.function == X10Function::kOn || event.function == X10Function::kOff)) {
      mqtt_->Triggered(i.Code(), event.function == X10Function::kOn);
    }
    if (after && i.kind != DeviceKind::kModule && after->kind == ModuleState::Kind::kOn) OffLater(i);
    if (!after || *after == before) continue;
    const std::string code = i.Code();
    SwitchResult r = devices_->Switch(code, CommandOf(*after), after->level, true);
    Log(kX10Log, code + " " + CommandOf(*after) +
                     (after->kind == ModuleState::Kind::kDimmed ? " " + std::to_string(after->level) : "") +
                     ": status " + std::to_string(r.status) + " (" + how + ")");
    Changed(i, *after);
    if (hooks_.heard) hooks_.heard(r);
    results.push_back(r);
  }
  return results;
}

void DeviceHub::Changed(const DeviceInfo& info, const ModuleState& state) {
  if (mqtt_) mqtt_->StateChanged(info.Code(), state);
  KeepSoon();
}

void DeviceHub::OffLater(const DeviceInfo& info) {
  if (info.off_after <= 0) return;
  auto& timer = timers_->off[info.Code()];
  if (!timer) timer = std::make_unique<boost::asio::steady_timer>(loop_);
  timer->expires_after(std::chrono::seconds(info.off_after));
  timer->async_wait([this, code = info.Code()](const boost::system::error_code& ec) {
    if (ec) return;
    auto d = devices_->Find(code);
    if (!d || d->info->kind == DeviceKind::kModule || d->state.status != kStatusOn) return;
    SwitchResult r = devices_->Switch(code, "off", 0, true);
    Log(kX10Log, code + " off: status " + std::to_string(r.status) + " (no report for " +
                     std::to_string(d->info->off_after) + " s)");
    Changed(*d->info, ModuleState::Off());
    if (hooks_.heard) hooks_.heard(r);
  });
}

void DeviceHub::KeepSoon() {
  if (settings_.kept_states.empty() || timers_->keep_pending) return;
  timers_->keep_pending = true;
  timers_->keep.expires_after(settings_.keep_delay);
  timers_->keep.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) KeepNow();
  });
}

void DeviceHub::KeepNow() {
  timers_->keep_pending = false;
  std::string text = KeptStatesText(devices_->Views());
  if (text == timers_->kept) return;
  try {
    // A hint, written on the loop: no fsync that a slow disk could stretch.
    WriteFileAtomically(settings_.kept_states, text, Flush::kNo);
    timers_->kept = std::move(text);
    timers_->keep_failed = false;
  } catch (const std::exception& e) {
    if (!timers_->keep_failed) hooks_.log("Host", "Cannot keep the device states in " + settings_.kept_states.string() + ": " + e.what());
    timers_->keep_failed = true;
  }
}

void DeviceHub::ConnectionChanged(bool connected, const std::string& text) {
  hooks_.log(kX10Log, text);
  if (mqtt_) mqtt_->SetBackendOnline(connected);
}

void DeviceHub::Note(const std::string& text) { Log(kX10Log, text); }

std::vector<std::string> DeviceHub::StatusLines() const {
  return {"Devices: " + backend_->Status(), "MQTT: " + (mqtt_ ? mqtt_->Status() : std::string("off"))};
}

}  // namespace corvane::host
