// Where the host's device table meets the device back-end and MQTT.
//
// Settings, in config/settings.ini:
//   [Devices]
//   Backend=simulated        simulated (the default: the device list's states
//                            are the devices) or mochad
//   MochadHost=127.0.0.1     the mochad daemon (mochad only)
//   MochadPort=1099
//   Send=pl                  pl (power line) or rf (radio: a CM19A has
//                            nothing else); a device's options may say
//   DimMethod=steps          steps (relative dim/bright) or xdim (modules with
//                            extended preset dim); a device's options may say
//   DimSteps=31              the dim steps from full to dark, 1 to 31
//   [MQTT]
//   Broker=                  the broker's host name or address; empty: no MQTT
//   Port=1883
//   User=                    empty: none
//   PasswordFile=            a file in config/ (or a full path) whose first
//                            line is the password; never in settings.ini
//   TopicBase=corvane
//   DiscoveryPrefix=homeassistant
//   ClientId=                empty: "corvane-", the topic base and a tag of
//                            this machine and site, the same at every start
//
// Every switch (the plug-in's ExecX10, /ctrl, MQTT) goes to the back-end
// first and changes the table only when the back-end took it; functions the
// back-end hears change the table too and raise the same status events, and
// so do the house-wide functions the host sends. MQTT hears of every change
// of the table. Sensors and remotes of the list are not switched (with a
// real back-end): their state is what they last reported.
//
// The states are kept in the site (config/device_states.txt, written a
// moment after a change, atomically) and restored at the next start.
//
// The back-end's and MQTT's log lines (what they heard, carried out or
// ignored) are rate-limited per source: after kLogLinesPerWindow lines in
// kLogWindow, the rest of the window is counted and summed up in one line.
// A change of a connection is always logged.
//
// Use it on the thread of the event loop it was given; Switch also from
// other threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/backends/device_backend.h"
#include "host/backends/mochad_backend.h"
#include "host/backends/mqtt_bridge.h"
#include "host/devices.h"
#include "host/ini_file.h"

namespace corvane::host {

inline constexpr const char* kKeptStatesFile = "device_states.txt";
inline constexpr size_t kMaxKeptStatesBytes = 1 << 20;
inline constexpr auto kKeepDelay = std::chrono::seconds(1);
inline constexpr size_t kLogLinesPerWindow = 20;
inline constexpr auto kLogWindow = std::chrono::seconds(10);

struct DeviceHubSettings {
  enum class Backend { kSimulated, kMochad };
  Backend backend = Backend::kSimulated;
  backends::MochadBackendSettings mochad;
  std::optional<backends::MqttSettings> mqtt;  // nothing: no MQTT
  std::vector<std::string> problems;           // settings that could not be used, for the log
  std::filesystem::path kept_states;           // where states are kept; empty: nowhere
  std::chrono::milliseconds keep_delay = kKeepDelay;
  std::chrono::milliseconds log_window = kLogWindow;
};

// Reads the sections "Devices" and "MQTT" of settings.ini in `ini`; a
// password file named without a folder is looked for in `config_dir`, and
// the states are kept there. Names every host setting whose value ends in a
// "; comment" (the INI reader takes everything after "=" as the value).
DeviceHubSettings ReadDeviceHubSettings(IniStore& ini, const std::filesystem::path& config_dir);

// The states kept in `file` (nothing when there is none; at most
// kMaxKeptStatesBytes are read).
KeptStates ReadKeptStates(const std::filesystem::path& file);

// The back-end's view of a state, and back.
backends::ModuleState StateOf(int32_t status, int32_t level);

class DeviceHub : private backends::BackendListener {
 public:
  struct Hooks {
    std::function<void(const std::string& type, const std::string& text)> log;
    // A device changed because the back-end heard it: raise the status event.
    std::function<void(const SwitchResult&)> heard;
    // A command from MQTT for a listed device, to carry out as ExecX10 does.
    std::function<void(const std::string& code, const std::string& command, int level)> mqtt_command;
  };

  DeviceHub(boost::asio::io_context& loop, std::shared_ptr<DeviceStore> devices, DeviceHubSettings settings,
            Hooks hooks);
  ~DeviceHub() override;

  void Start();
  // Ends the back-end's connection and MQTT's (after "offline"); then `done`.
  void Stop(std::function<void()> done);

  // Whether listed starting states count (not with a real controller).
  bool KeepsListedStates() const { return backend_->KeepsListedStates(); }

  // Switches as ExecX10 does: the back-end first, then the table (safe from
  // any thread: what goes out goes out on the loop). Throws
  // automation::Error 5 for a bad code or command, a missing device (with
  // `require_device`), a sensor or remote (with a real back-end) and a
  // switch the back-end did not send.
  SwitchResult Switch(std::string_view code, std::string_view command, std::optional<int32_t> level,
                      bool require_device);

  // Sends a house-wide function (kAllUnitsOff, kAllLightsOn, kAllLightsOff)
  // for `house` ('A'..'P') and applies it to the table as a heard one is
  // (loop thread only). Throws automation::Error 5 when it was not sent.
  // Returns the devices it changed.
  std::vector<SwitchResult> SwitchHouse(char house, backends::X10Function function);

  // A log line of `type` through the rate limit.
  void Log(const std::string& type, const std::string& text);

  // The device list changed: MQTT publishes new entries and removes old ones.
  void DevicesReplaced();

  // "Devices: ..." and "MQTT: ..." for the status page.
  std::vector<std::string> StatusLines() const;

 private:
  void Heard(const backends::X10Event& event) override;
  void ConnectionChanged(bool connected, const std::string& text) override;
  void Note(const std::string& text) override;
  std::vector<backends::MqttDevice> MqttDevices() const;
  std::vector<std::string> Codes() const;
  backends::ModuleRoute Route(const DeviceInfo& info) const;
  // Applies a function to the devices it reaches; `how` ends their log line.
  std::vector<SwitchResult> Apply(const backends::X10Event& event, const std::string& how);
  // A device's new state, for MQTT, the kept states and sensor timers.
  void Changed(const DeviceInfo& info, const backends::ModuleState& state);
  std::string Summary(size_t dropped) const;
  void KeepSoon();
  void KeepNow();
  void OffLater(const DeviceInfo& info);

  boost::asio::io_context& loop_;
  std::shared_ptr<DeviceStore> devices_;
  Hooks hooks_;
  DeviceHubSettings settings_;
  std::unique_ptr<backends::DeviceBackend> backend_;
  std::unique_ptr<backends::MqttBridge> mqtt_;
  struct Timers;
  std::unique_ptr<Timers> timers_;
};

}  // namespace corvane::host
