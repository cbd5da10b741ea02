// What the reference host's web server needs from the rest of the host.
//
// The host core (plug-in loading, the site, settings, devices, events, the
// apartment thread) implements this interface; the web server uses nothing
// else. Every call into the plug-in runs on the apartment thread, an event
// loop that also runs the web server's connections.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/variant.h"

namespace boost::asio {
class io_context;
}

namespace corvane::host {

// The path of the plug-in's device page, the one place the host writes it.
inline constexpr const char* kDevicePagePath = "/Corvane/Corvane.asp";

// The type of the web server's lines in the host's log.
inline constexpr const char* kWebLogType = "Web";

struct DeviceView {
  std::string house_code;  // hc, e.g. "A"
  std::string unit_code;   // dc, e.g. "5"
  std::string location;
  std::string name;
  bool can_dim = false;
  int32_t status = 3;  // 2 on, 3 off, 4 dimmed
  int32_t level = 0;   // dim level in percent
  bool assumed = false;  // kept from before a restart, not seen since
  bool reports = false;  // a sensor or remote: shown, not switched
};

struct HostLogEntry {
  std::string time;  // local time, "YYYY-MM-DD HH:MM:SS"
  std::string type;
  std::string text;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // Runs `work` on the apartment thread and waits for it to finish (on that
  // thread: at once). An exception thrown by `work` is rethrown here. Events
  // that arise while it runs are delivered after it, unless the plug-in
  // raised them itself. Settings files are looked at on the disk at most once
  // during one such call.
  virtual void RunOnApartment(const std::function<void()>& work) = 0;

  // The apartment's event loop: the web server's sockets and timers live on it.
  virtual boost::asio::io_context& EventLoop() = 0;
  // Calls `start` on the apartment thread once the plug-in runs (soon, when
  // it already does): the web server takes no connections before.
  virtual void WhenReady(std::function<void()> start) = 0;

  // The plug-in's hspi object; use it only inside RunOnApartment.
  virtual automation::Variant Plugin() = 0;

  // The web root: the site's html/ folder.
  virtual std::filesystem::path WebRoot() = 0;

  // The devices with their states now (safe from any thread).
  virtual std::vector<DeviceView> Devices() = 0;

  // Switches a device as ExecX10 does ("on", "off", "dim" with a level) and
  // reports the change to the listeners; with a device back-end the command
  // goes out first. Safe from any thread. Throws automation::Error for an
  // unknown device or command, and for a command the back-end did not send.
  virtual void ExecX10(const std::string& device_code, const std::string& command, int16_t level) = 0;

  // Sends a house-wide command ("all_units_off", "all_lights_on" or
  // "all_lights_off") for a house code 'A'..'P' and reports what it changed
  // as ExecX10 does. Throws automation::Error for a bad house or command and
  // for a command the back-end did not send.
  virtual void ExecHouse(char house, const std::string& command) {
    throw automation::Error(automation::err::kInvalidProcedureCall,
                            "this host sends no house-wide commands (" + std::string(1, house) + " " + command + ")");
  }

  // The host log: the newest entries last.
  virtual std::vector<HostLogEntry> RecentLog(size_t max_entries) = 0;
  virtual void WriteLog(const std::string& type, const std::string& text) = 0;

  // Whether the client of `request` (an ASP Request object) may `what` (for
  // example "switch A3 on"), by the plug-in's own access rule: with its
  // security ENHANCED or BASIC a client at level 0 may change nothing. A
  // refusal is logged as "Unauthorized", as the plug-in logs its own. On the
  // apartment thread.
  virtual bool MayChange(const automation::Variant& /*request*/, const std::string& /*what*/) { return true; }

  // How the host reaches its devices and its MQTT broker, a line each
  // ("Devices: ...", "MQTT: ..."), for the status page.
  virtual std::vector<std::string> Connections() { return {}; }
};

}  // namespace corvane::host
