// The objects the host hands to the plug-in: the registration object `frm`,
// the host interface `hs`, device objects and the device enumerator. All are
// late-bound (members by name, without regard to case).
//
// hs members, in the plug-in's argument order:
//   Version                                   text, settings.ini "Version"
//   GetIniSetting(section, key, default, file) the value in config/<file>
//   GetIniSetting(section, key, default)       the same from settings.ini
//                                             (absent: default unchanged)
//   saveIniSetting(section, key, value, file)  stores the value as text
//   writelog(type, text)                      one log entry
//   GetAppPath()                              the site folder
//   RegisterEventCB(mask, listener)           listener.HSEvent(parms) later
//   GetDeviceEnumerator()                     Finished, CountChanged, GetNext
//   DeviceCount, GetDevice(i)                 devices 1 to DeviceCount
//   DeviceStatus(code)                        2 on, 3 off, 4 dimmed, 17 unknown
//   ExecX10(code, command, level)             switches and reports at once
//   sunrise, sunset                           "6:42 AM" texts
// Device members: hc, dc, location, Name, can_dim.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "automation/dispatch.h"
#include "host/devices.h"
#include "host/ini_file.h"

namespace corvane::host {

// What the host objects ask of the host. Used on the apartment thread only.
class HostBackend {
 public:
  virtual ~HostBackend() = default;
  virtual std::string HostVersion() = 0;
  virtual IniStore& Settings() = 0;  // the INI files of config/
  virtual void Log(const std::string& type, const std::string& text) = 0;
  virtual std::string AppPath() = 0;
  virtual void RegisterEventListener(int32_t mask, const automation::Variant& listener) = 0;
  virtual std::shared_ptr<DeviceStore> DeviceList() = 0;
  // The plug-in's own ExecX10: its status event is delivered before return.
  virtual void PluginExecX10(const std::string& code, const std::string& command,
                             std::optional<int32_t> level) = 0;
  virtual std::string SunEvent(bool rise) = 0;
  virtual void RegisterMenu(const std::string& name, const std::string& text) = 0;
};

// The host objects reach the host through a link that the host cuts when it
// shuts down; a call after that raises error 91 instead of touching freed
// memory (the plug-in may keep its references to the last).
struct HostLink {
  HostBackend* backend = nullptr;
};

// The file the host's own settings live in.
inline constexpr const char* kHostSettingsFile = "settings.ini";

automation::Variant MakeHsObject(std::shared_ptr<HostLink> link);
automation::Variant MakeFrmObject(std::shared_ptr<HostLink> link, automation::Variant hs);
automation::Variant MakeDeviceObject(std::shared_ptr<const DeviceInfo> info);
automation::Variant MakeDeviceEnumerator(std::shared_ptr<DeviceStore> store);

}  // namespace corvane::host
