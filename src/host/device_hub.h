// Where the host's device table meets the device back-end and MQTT.
//
// Settings, in config/settings.ini:
//   [Devices]
//   Backend=simulated        simulated (the default: the device list's states
//                            are the devices) or mochad
//   MochadHost=127.0.0.1     the mochad daemon (mochad only)
//   MochadPort=1099
//   DimMethod=steps          steps (relative dim/bright) or xdim (modules with
//                            extended preset dim)
//   [MQTT]
//   Broker=                  the broker's host name or address; empty: no MQTT
//   Port=1883
//   User=                    empty: none
//   PasswordFile=            a file in config/ (or a full path) whose first
//                            line is the password; never in settings.ini
//   TopicBase=corvane
//   DiscoveryPrefix=homeassistant
//   ClientId=                empty: "corvane-" and the topic base
//
// Every switch (the plug-in's ExecX10, /ctrl, MQTT) goes to the back-end
// first and changes the table only when the back-end took it; functions the
// back-end hears change the table too and raise the same status events. MQTT
// hears of every change of the table.
//
// Use it on the thread of the event loop it was given; Switch also from
// other threads.
#pragma once

#include <filesystem>
#include <functional>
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

struct DeviceHubSettings {
  enum class Backend { kSimulated, kMochad };
  Backend backend = Backend::kSimulated;
  backends::MochadBackendSettings mochad;
  std::optional<backends::MqttSettings> mqtt;  // nothing: no MQTT
  std::vector<std::string> problems;           // settings that could not be used, for the log
};

// Reads the sections "Devices" and "MQTT" of settings.ini in `ini`; a
// password file named without a folder is looked for in `config_dir`.
DeviceHubSettings ReadDeviceHubSettings(IniStore& ini, const std::filesystem::path& config_dir);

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
  // `require_device`) and a switch the back-end did not send.
  SwitchResult Switch(std::string_view code, std::string_view command, std::optional<int32_t> level,
                      bool require_device);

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

  boost::asio::io_context& loop_;
  std::shared_ptr<DeviceStore> devices_;
  Hooks hooks_;
  std::unique_ptr<backends::DeviceBackend> backend_;
  std::unique_ptr<backends::MqttBridge> mqtt_;
};

}  // namespace corvane::host
