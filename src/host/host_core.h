// The reference host without its web server: the site, settings, log,
// simulated devices and events, the apartment thread and the plug-in.
//
// Life of a host:
//   HostCore core(options);      // site folders, web files, device list, log
//   int port = web.Start();      // the web server (its requests wait)
//   core.StartPlugin(port);      // svrport, devices and MQTT, CreateInstance, RegisterCallback, InitIO
//   ...                          // requests, events
//   web.Stop();
//   core.Shutdown();             // ShutdownIO, release, DllCanUnloadNow
//
// Settings the host reads from config/settings.ini, section "Settings":
//   Version     the host's version text (default "2.5.0.81")
//   Latitude    degrees, north positive (default 40.7128)
//   Longitude   degrees, east positive (default -74.0060)
//   TimeZone    the zone of every local time of the process (time_zone.h),
//               read by the program at start
//   svrport     written by the host at start: the port it serves on
// and the sections "Devices" and "MQTT" for the device back-end and the MQTT
// bridge (see device_hub.h), read once at start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/apartment.h"
#include "host/device_hub.h"
#include "host/devices.h"
#include "host/host_log.h"
#include "host/host_objects.h"
#include "host/host_services.h"
#include "host/ini_file.h"
#include "host/plugin_loader.h"
#include "host/site.h"

namespace corvane {
struct PluginState;
}

namespace corvane::host {

inline constexpr const char* kDefaultHostVersion = "2.5.0.81";
inline constexpr double kDefaultLatitude = 40.7128;
inline constexpr double kDefaultLongitude = -74.0060;
inline constexpr const char* kPluginClassId = "hspi_Corvane.hspi";
inline constexpr int32_t kEventStatusChange = 4;
inline constexpr int32_t kEventConfigChange = 32;

struct HostOptions {
  std::filesystem::path site;
  std::filesystem::path plugin;   // hspi_Corvane.so
  std::filesystem::path web_dir;  // the project's web/; empty: none
  std::string bind_address = "127.0.0.1";
  // How often the device list file is checked; zero: never by itself (tests
  // call CheckDevicesFile).
  std::chrono::milliseconds watch_interval{1000};
  std::FILE* console = stdout;  // null: quiet
};

class HostCore : public HostServices, private HostBackend {
 public:
  // Prepares the site (folders, web files) and loads the device list.
  // Throws std::runtime_error when the site cannot be used.
  explicit HostCore(HostOptions options);
  ~HostCore() override;
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  // Notes the port in settings.ini, loads the plug-in and starts it. Work
  // handed to RunOnApartment before this waits for it. Throws when the
  // plug-in cannot be loaded or created (failures of its own members are
  // logged and start-up goes on).
  void StartPlugin(int port);
  // The same with an hspi object made elsewhere (tests: a fake plug-in).
  void StartPlugin(int port, automation::Variant plugin);

  // Delivers the events still queued, calls ShutdownIO, releases every
  // object of the plug-in that the host holds and asks DllCanUnloadNow; logs
  // and returns its answer (0: can unload). Later calls return the same.
  int32_t Shutdown();

  // http://ADDR:PORT/Corvane/Corvane.asp
  std::string PageAddress() const;
  // Menu entries the plug-in registered, as "name: text".
  std::vector<std::string> Menus() const;

  // Reloads the device list when its file changed since the last look;
  // returns whether it did. Called by a timer on the apartment's loop and by
  // tests (from any thread).
  bool CheckDevicesFile();
  // Installs the plug-in's web files again when html/Corvane/ or one of its
  // files is missing (or older than the project's); returns how many it
  // copied. Called by the watcher's timer and by tests.
  int CheckWebFiles();

  const Site& site() const { return site_; }
  IniStore& ini() { return ini_; }

  // HostServices.
  void RunOnApartment(const std::function<void()>& work) override;
  boost::asio::io_context& EventLoop() override { return apartment_.Loop(); }
  void WhenReady(std::function<void()> start) override;
  automation::Variant Plugin() override;
  std::filesystem::path WebRoot() override { return site_.HtmlDir(); }
  std::vector<DeviceView> Devices() override { return devices_->Views(); }
  bool MayChange(const automation::Variant& request, const std::string& what) override;
  void ExecX10(const std::string& device_code, const std::string& command, int16_t level) override;
  void ExecHouse(char house, const std::string& command) override;
  std::vector<HostLogEntry> RecentLog(size_t max_entries) override { return log_.Recent(max_entries); }
  void WriteLog(const std::string& type, const std::string& text) override { log_.Write(type, text); }
  std::vector<std::string> Connections() override;

 private:
  // HostBackend: what the host objects ask for (apartment thread).
  std::string HostVersion() override;
  IniStore& Settings() override { return ini_; }
  void Log(const std::string& type, const std::string& text) override { log_.Write(type, text); }
  std::string AppPath() override { return site_.AppPath(); }
  void RegisterEventListener(int32_t mask, const automation::Variant& listener) override;
  std::shared_ptr<DeviceStore> DeviceList() override { return devices_; }
  void PluginExecX10(const std::string& code, const std::string& command, std::optional<int32_t> level) override;
  std::string SunEvent(bool rise) override;
  void RegisterMenu(const std::string& name, const std::string& text) override;

  // Calls HSEvent of every listener whose mask shares a bit with the event
  // type (parms(0)). Apartment thread only.
  void Deliver(const automation::Array& parms);
  // Queues the event for delivery after the work being done.
  void PostEvent(automation::Array parms);
  static automation::Array StatusEvent(const SwitchResult& r);

  void StartWith(int port, const std::function<automation::Variant()>& create);
  void OpenGate();
  void WatchDevices();
  DeviceHub::Hooks HubHooks();
  double SettingNumber(const char* key, double fallback, double limit);

  struct Listener {
    int32_t mask;
    automation::Variant object;
  };

  HostOptions options_;
  Site site_;
  IniStore ini_;
  HostLog log_;
  std::shared_ptr<DeviceStore> devices_ = std::make_shared<DeviceStore>();
  std::shared_ptr<HostLink> link_ = std::make_shared<HostLink>();
  automation::Variant hs_;
  automation::Variant frm_;
  // The plug-in's access rule run by the host itself, for its own pages that
  // change something (apartment thread).
  std::unique_ptr<PluginState> access_;

  // Apartment-thread state.
  std::unique_ptr<PluginLibrary> library_;
  automation::Variant plugin_;
  std::vector<Listener> listeners_;

  mutable std::mutex mu_;  // guards what follows
  int port_ = 0;
  std::vector<std::string> menus_;
  bool gate_open_ = false;
  std::condition_variable gate_cv_;
  std::vector<std::function<void()>> when_ready_;
  bool shut_down_ = false;
  int32_t unload_answer_ = 1;

  // Device list watching.
  std::mutex watch_mu_;  // one look at the file at a time
  std::optional<std::pair<std::filesystem::file_time_type, uintmax_t>> devices_stamp_;
  bool devices_seen_ = false;   // the first look is done
  bool devices_missing_ = false;
  bool web_failed_ = false;  // the last install failed and was logged
  // Whether the device list's starting states stand (a real controller's
  // devices start unknown).
  bool listed_states_ = true;

  // Its thread may run work that uses everything above.
  Apartment apartment_;
  // The device list's timer on the apartment's loop (apartment thread only).
  struct DevicesTimer;
  std::unique_ptr<DevicesTimer> devices_timer_;
  // The device back-end and MQTT, on the apartment's loop; made in the
  // constructor, stopped by Shutdown, gone with the host.
  std::unique_ptr<DeviceHub> hub_;
};

// The line the host logs at start when the site's web settings put every
// client at level 0, so that nobody can switch a device or change a setting:
// "usesecurity" ENHANCED without a menu database ("dbpath" empty or NA), or
// BASIC while the host authenticates nobody (`authenticates` false, no
// --users file). Empty otherwise.
std::string EveryClientOnlyLooks(IniStore& ini, bool authenticates);

}  // namespace corvane::host
