/*
 * Runs a plug-in host's life from site set-up to unload and carries commands and events between
 * the device hub, the plug-in and its listeners. The plug-in, its listeners and the hub belong to
 * the apartment thread, and other threads get there through Run or Post. Work that needs the
 * plug-in waits at a gate, which StartWith opens once start-up has succeeded or failed. Device
 * changes become parameter arrays that Deliver hands to the listeners. The port, menus, gate and
 * shutdown state are guarded by mu_, the file watching by watch_mu_.
 */
#include "host/host_core.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cmath>
#include <ctime>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "automation/dispatch.h"
#include "chrome/access.h"
#include "core/request_context.h"
#include "core/state.h"
#include "host/sun.h"

namespace corvane::host {

namespace fs = std::filesystem;
using automation::Array;
using automation::Error;
using automation::Variant;

namespace {

constexpr const char* kHostLogType = "Host";
// A device list written less than this long ago may still be half written;
// it is read on a later look.
constexpr auto kDevicesSettle = std::chrono::milliseconds(250);

// Error is tried first because its description and number are kept apart: a text "Bad level" with
// number 5 gives "Bad level (5)". Other exceptions give just their what() text.
std::string Describe(const std::exception& e) {
  if (auto* ae = dynamic_cast<const Error*>(&e)) return ae->description() + " (" + std::to_string(ae->number()) + ")";
  return e.what();
}

}  // namespace

struct HostCore::DevicesTimer {
  explicit DevicesTimer(boost::asio::io_context& loop) : timer(loop) {}
  boost::asio::steady_timer timer;
  // Needed besides cancel(): a wait that has already expired has its handler queued without an
  // error code, so the handler checks this flag before it looks at files or arms the timer again.
  bool stopped = false;
};

// Members are built in the order the header declares them, so log_ comes after ini_ although
// ini_'s callback writes to it. The callback holds just this and reaches log_ when it is called.
// Keep apartment_ declared after the members its thread uses.
HostCore::HostCore(HostOptions options)
    : options_(std::move(options)),
      site_(options_.site),
      ini_(site_.ConfigDir(), [this](const std::string& text) { log_.Write(kHostLogType, text); }),
      log_(site_.LogFile(), options_.console),
      apartment_([this](const std::string& what) { log_.Write(kHostLogType, "Work on the plug-in's thread failed: " + what); }) {
  site_.Prepare();
  for (const auto& name : RemoveLeftoverTemporaryFiles(site_.ConfigDir())) {
    log_.Write(kHostLogType, "Removed " + name + " from " + site_.ConfigDir().string() + ", left by a save that was cut short");
  }
  // The host objects reach this host through the shared link, so the backend is set before they
  // are made. Shutdown clears it again, since an object still held elsewhere can outlive the host.
  link_->backend = this;
  hs_ = MakeHsObject(link_);
  frm_ = MakeFrmObject(link_, hs_);
  if (options_.web_dir.empty()) {
    log_.Write(kHostLogType, "No web folder given: the plug-in's images are not installed");
  } else {
    int copied = site_.InstallWebFiles(options_.web_dir);
    if (copied > 0) {
      log_.Write(kHostLogType, "Installed " + std::to_string(copied) + " web files from " + options_.web_dir.string() +
                               " into " + site_.PluginWebDir().string());
    }
  }
  DeviceHubSettings hub_settings;
  try {
    hub_settings = ReadDeviceHubSettings(ini_, site_.ConfigDir());
  } catch (const std::exception& e) {
    // The assignment did not happen, so hub_settings still has its default values and start-up
    // goes on with them.
    log_.Write(kHostLogType, "Cannot read the device settings: " + Describe(e) + "; the devices are simulated");
  }
  // Must be settled before CheckDevicesFile below, which replaces the listed states by unknown
  // when this is false. Keep, too, has to come before that first load, because a device takes its
  // kept state when it is new to the store.
  listed_states_ = hub_settings.backend == DeviceHubSettings::Backend::kSimulated;
  if (hub_settings.kept_states.empty()) hub_settings.kept_states = site_.ConfigDir() / kKeptStatesFile;
  // The last known states: as they were with simulated devices, assumed with
  // a controller (X10 cannot tell whether they still hold).
  devices_->Keep(ReadKeptStates(hub_settings.kept_states), !listed_states_);
  CheckDevicesFile();
  apartment_.Run([&] {
    // Started with the plug-in, once the web server has its port: a second
    // host that cannot bind its port must not take over the broker.
    hub_ = std::make_unique<DeviceHub>(apartment_.Loop(), devices_, std::move(hub_settings), HubHooks());
    // With an interval of zero no timer exists, so neither the device list nor the web files are
    // looked at unless someone calls the check methods.
    if (options_.watch_interval.count() > 0) {
      devices_timer_ = std::make_unique<DevicesTimer>(apartment_.Loop());
      WatchDevices();
    }
  });
}

DeviceHub::Hooks HostCore::HubHooks() {
  DeviceHub::Hooks hooks;
  hooks.log = [this](const std::string& type, const std::string& text) { log_.Write(type, text); };
  // What the hub hears is queued rather than delivered on the spot, so listeners are not called
  // from inside the hub's own work.
  hooks.heard = [this](const SwitchResult& r) { PostEvent(StatusEvent(r)); };
  hooks.mqtt_command = [this](const std::string& code, const std::string& command, int level) {
    // Through the hub's rate limit: a flood of commands must not flood the log.
    try {
      // The last argument asks for a listed device. A command for an unlisted or malformed code
      // therefore ends in the catch below and is logged, instead of an exception leaving through
      // the hub's callback.
      SwitchResult r = hub_->Switch(code, command, int32_t{level}, true);
      hub_->Log("X10", r.house + r.unit + " " + command + " " + std::to_string(level) + ": status " +
                           std::to_string(r.status));
      PostEvent(StatusEvent(r));
    } catch (const std::exception& e) {
      hub_->Log("MQTT", "The command " + command + " for " + code + " failed: " + Describe(e));
    }
  };
  return hooks;
}

// Shutdown returns at once if it has already run. Otherwise it ends the apartment's thread here,
// which has to happen before the timer and hub that live on its loop are destroyed.
HostCore::~HostCore() {
  Shutdown();
  devices_timer_.reset();  // its loop has stopped: nothing waits on it any more
  hub_.reset();
}

void HostCore::StartPlugin(int port) {
  StartWith(port, [this] {
    // The library is stored before the object is created, so Shutdown can still ask it about
    // unloading if CreateObject throws. StartWith calls this on the apartment thread.
    library_ = PluginLibrary::Open(options_.plugin);
    return library_->CreateObject(kPluginClassId);
  });
}

void HostCore::StartPlugin(int port, Variant plugin) {
  // No library is opened here, so library_ stays null and Shutdown answers 0 without asking
  // DllCanUnloadNow. Capturing plugin by reference works because StartWith runs create before it
  // returns.
  StartWith(port, [&] { return plugin; });
}

void HostCore::StartWith(int port, const std::function<Variant()>& create) {
  {
    std::lock_guard lock(mu_);
    port_ = port;
  }
  try {
    const std::string text = std::to_string(port);
    // Written only when the value differs, so a restart on the same port leaves settings.ini
    // alone. A failure is logged and does not stop the start.
    if (ini_.Get(kHostSettingsFile, "Settings", "svrport") != text) ini_.Set(kHostSettingsFile, "Settings", "svrport", text);
  } catch (const std::exception& e) {
    log_.Write(kHostLogType, "Cannot note the port in settings.ini: " + Describe(e));
  }
  // Wraps one plug-in call so that its failure is logged by name and the next call still runs.
  // create() is deliberately outside it: without a plug-in object the start has to fail.
  auto step = [&](const char* member, const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      log_.Write(kHostLogType, std::string(member) + " failed: " + Describe(e));
    }
  };
  try {
    apartment_.Run([&] {
      // The hub starts before the plug-in exists. Events it posts meanwhile queue behind this
      // block and reach listeners that RegisterCallback or InitIO has registered by then.
      if (hub_) hub_->Start();
      plugin_ = create();
      step("Name", [&] {
        log_.Write(kHostLogType, "Loaded the plug-in " + automation::Call(plugin_, "Name").ToString() + " " +
                                 automation::Call(plugin_, "Version").ToString() +
                                 (library_ ? " from " + library_->file().string() : std::string()));
      });
      step("RegisterCallback", [&] { automation::Call(plugin_, "RegisterCallback", frm_); });
      step("InitIO", [&] { automation::Call(plugin_, "InitIO", int32_t{0}); });
    });
  } catch (...) {
    // The gate opens on failure too, otherwise threads waiting in RunOnApartment and the work kept
    // by WhenReady would be stuck until Shutdown.
    OpenGate();
    throw;
  }
  OpenGate();
}

void HostCore::OpenGate() {
  std::vector<std::function<void()>> waiting;
  {
    // Opening the gate and taking the list happen under one lock, so WhenReady either adds its
    // work before the swap or sees the open gate and posts it itself. Nothing is left behind in
    // the list. A second call finds it empty and does no harm.
    std::lock_guard lock(mu_);
    gate_open_ = true;
    waiting.swap(when_ready_);
  }
  gate_cv_.notify_all();
  // Posted after the lock is released, so mu_ is not held while the apartment takes its own locks.
  for (auto& start : waiting) apartment_.Post(std::move(start));
}

void HostCore::WhenReady(std::function<void()> start) {
  {
    std::lock_guard lock(mu_);
    if (!gate_open_) {
      when_ready_.push_back(std::move(start));
      return;
    }
  }
  apartment_.Post(std::move(start));
}

int32_t HostCore::Shutdown() {
  {
    std::lock_guard lock(mu_);
    // The flag is set under the same lock, so just one caller does the shutdown work and the
    // plug-in gets ShutdownIO once.
    if (shut_down_) return unload_answer_;
    shut_down_ = true;
  }
  // If StartPlugin was never called, requests may still be waiting at the gate. They must be let
  // go before the apartment stops.
  OpenGate();
  // MQTT says "offline" and disconnects, the back-end's connection ends.
  auto hub_stopped = std::make_shared<std::promise<void>>();
  // The promise is shared because the wait below can give up after 5 seconds while the hub's
  // callback is still to come; the callback then sets a promise that still exists.
  apartment_.Post([this, hub_stopped] {
    if (!hub_) return hub_stopped->set_value();
    hub_->Stop([hub_stopped] { hub_stopped->set_value(); });
  });
  hub_stopped->get_future().wait_for(std::chrono::seconds(5));
  try {
    // Queued behind the events still waiting, so those are delivered first.
    apartment_.Run([&] {
      if (devices_timer_) {
        devices_timer_->stopped = true;
        devices_timer_->timer.cancel();
      }
      if (plugin_.IsObject()) {
        try {
          automation::Call(plugin_, "ShutdownIO");
        } catch (const std::exception& e) {
          log_.Write(kHostLogType, "ShutdownIO failed: " + Describe(e));
        }
      }
      // Listeners and plugin_ hold references to plug-in objects. They are dropped here, on the
      // plug-in's own thread and before DllCanUnloadNow is asked, or they would count as objects
      // in use.
      listeners_.clear();
      plugin_ = Variant();
      link_->backend = nullptr;
    });
  } catch (const std::exception& e) {
    log_.Write(kHostLogType, "Shutting the plug-in down failed: " + Describe(e));
  }
  // After this no queued work can call into the plug-in, so the library can be asked and unloaded
  // from the calling thread.
  apartment_.Stop();
  int32_t answer = 0;
  if (library_) {
    answer = library_->CanUnloadNow();
    log_.Write(kHostLogType, answer == 0 ? "DllCanUnloadNow answered 0: the plug-in can unload"
                                     : "DllCanUnloadNow answered " + std::to_string(answer) +
                                           ": the plug-in still has objects in use");
    library_->UnloadIfUnused();
  }
  std::lock_guard lock(mu_);
  unload_answer_ = answer;
  return answer;
}

std::string HostCore::PageAddress() const {
  std::string host = options_.bind_address;
  // A wildcard address is good for listening but not for a browser, so loopback takes its place.
  // An IPv6 address needs brackets to keep its colons apart from the port: "::" becomes "::1" and
  // then "[::1]".
  if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
  if (host == "::") host = "::1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::lock_guard lock(mu_);
  return "http://" + host + ":" + std::to_string(port_) + kDevicePagePath;
}

std::vector<std::string> HostCore::Menus() const {
  std::lock_guard lock(mu_);
  return menus_;
}

bool HostCore::CheckDevicesFile() {
  std::lock_guard lock(watch_mu_);
  const fs::path file = site_.DevicesFile();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    // Logged once per disappearance, not at every look. The store is left untouched, so devices
    // survive an editor that deletes and rewrites the file.
    if (!devices_missing_) {
      log_.Write(kHostLogType, devices_seen_ ? "The device list " + file.string() + " is gone; the devices stay as they are"
                                         : "No device list at " + file.string() + "; the host has no devices");
    }
    devices_missing_ = true;
    devices_seen_ = true;
    // Forgetting the stamp makes a file that comes back with the same time and size be read again.
    devices_stamp_.reset();
    return false;
  }
  auto mtime = fs::last_write_time(file, ec);
  if (ec) return false;
  uintmax_t size = fs::file_size(file, ec);
  if (ec) return false;
  std::pair stamp{mtime, size};
  if (devices_stamp_ == stamp) return false;
  auto age = fs::file_time_type::clock::now() - mtime;
  // The first look reads at once, since the host needs its devices at start. Later, a file written
  // 100 ms ago is left for the next look. A negative age, from a file time in the future, does not
  // count as fresh; otherwise such a file would be put off until the clock caught up.
  if (devices_seen_ && age >= fs::file_time_type::duration::zero() && age < kDevicesSettle) return false;

  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The stamp is not yet noted here, so a file that could not be opened is tried again at the next
  // look.
  if (!in && !in.eof()) return false;
  // This stamp was taken before the read. A write that lands during the read gives the file a new
  // stamp, and the next look reads it again.
  devices_stamp_ = stamp;
  devices_missing_ = false;
  DeviceListParse parsed = ParseDeviceList(text.str());
  // With a real controller the list's on, off or dim is only a guess, so every entry is handed
  // over as unknown.
  if (!listed_states_) {
    for (auto& e : parsed.devices) {
      e.status = kStatusUnknown;
      e.level = 0;
    }
  }
  for (const auto& e : parsed.errors) log_.Write(kHostLogType, file.filename().string() + " " + e + " (skipped)");
  if (parsed.bad_lines > 0) {
    log_.Write(kHostLogType, file.filename().string() + ": " + std::to_string(parsed.bad_lines) + " bad lines skipped" +
                             (parsed.bad_lines > parsed.errors.size()
                                  ? " (the first " + std::to_string(parsed.errors.size()) + " are listed above)"
                                  : std::string()));
  }
  ReloadSummary summary = devices_->Replace(parsed.devices);
  // The hub belongs to the apartment thread, while this method may run on any. The check for null
  // is needed because the constructor loads the list before it makes the hub.
  apartment_.Post([this] {
    if (hub_) hub_->DevicesReplaced();
  });
  if (!devices_seen_) {
    devices_seen_ = true;
    log_.Write(kHostLogType, "Loaded " + std::to_string(parsed.devices.size()) + " devices from " + file.string());
    return true;
  }
  if (summary.Any()) {
    log_.Write(kHostLogType, "The device list changed: " + std::to_string(summary.added) + " added, " +
                             std::to_string(summary.removed) + " removed, " + std::to_string(summary.changed) +
                             " changed");
    // Sent only when devices were added, removed or changed. Editing a comment in the file changes
    // the stamp and causes a reload, but no event.
    PostEvent(Array::Of({Variant(kEventConfigChange)}));
  }
  return true;
}

// Each wait is armed after the previous look has finished, so looks by the timer do not pile up
// when one takes longer than the interval.
void HostCore::WatchDevices() {
  devices_timer_->timer.expires_after(options_.watch_interval);
  devices_timer_->timer.async_wait([this](const boost::system::error_code& ec) {
    if (ec || devices_timer_->stopped) return;
    try {
      CheckDevicesFile();
    } catch (const std::exception& e) {
      // An exception must not leave the handler: it would escape into the apartment's loop, and
      // the timer would not be armed again.
      log_.Write(kHostLogType, "Reading the device list failed: " + Describe(e));
    }
    CheckWebFiles();
    WatchDevices();
  });
}

int HostCore::CheckWebFiles() {
  if (options_.web_dir.empty()) return 0;
  std::lock_guard lock(watch_mu_);
  std::error_code ec;
  // Asked before the install, which creates the folder; afterwards the log could not tell a
  // missing folder from single outdated files.
  const bool folder_missing = !fs::is_directory(site_.PluginWebDir(), ec);
  try {
    int copied = site_.InstallWebFiles(options_.web_dir);
    web_failed_ = false;
    if (copied > 0) {
      log_.Write(kHostLogType, (folder_missing ? "The plug-in's web folder " + site_.PluginWebDir().string() +
                                                 " was missing: installed " + std::to_string(copied) +
                                                 " web files again from " + options_.web_dir.string()
                                           : "Installed " + std::to_string(copied) + " web files from " +
                                                 options_.web_dir.string() + " into " + site_.PluginWebDir().string()));
    }
    return copied;
  } catch (const std::exception& e) {
    // Once until it works again: the watcher tries every interval.
    if (!web_failed_) log_.Write(kHostLogType, "Cannot install the plug-in's web files: " + Describe(e));
    web_failed_ = true;
    return 0;
  }
}

void HostCore::RunOnApartment(const std::function<void()>& work) {
  auto in_one_look = [&] {
    IniStore::Look look = ini_.HoldLook();
    work();
  };
  // Work already on the apartment thread runs directly, without the gate. During start-up the
  // plug-in may call back here from InitIO, and waiting would block the very thread that has to
  // finish before the gate opens.
  if (apartment_.OnApartmentThread()) {
    in_one_look();
    return;
  }
  {
    std::unique_lock lock(mu_);
    gate_cv_.wait(lock, [&] { return gate_open_; });
  }
  apartment_.Run(in_one_look);
}

Variant HostCore::Plugin() {
  // Copying or releasing the object from another thread would break the plug-in's single-thread
  // rule, so misuse fails loudly. Before creation and after Shutdown the result is an empty
  // Variant.
  if (!apartment_.OnApartmentThread()) throw std::logic_error("the plug-in is used outside its thread");
  return plugin_;
}

Array HostCore::StatusEvent(const SwitchResult& r) {
  // Listeners rely on this order, with the unit before the house: device A5 switched on gives 4,
  // "5", "A", 2.
  return Array::Of({Variant(kEventStatusChange), Variant(r.unit), Variant(r.house), Variant(r.status)});
}


std::vector<std::string> HostCore::Connections() {
  std::vector<std::string> lines;
  try {
    apartment_.Run([&] {
      if (hub_) lines = hub_->StatusLines();
    });
  } catch (const std::exception&) {
    // shutting down: nothing to show
  }
  return lines;
}

void HostCore::ExecX10(const std::string& device_code, const std::string& command, int16_t level) {
  // Asks for a listed device, unlike PluginExecX10. The event is queued, so listeners may hear of
  // the change after this call has returned.
  SwitchResult r = hub_->Switch(device_code, command, int32_t{level}, true);
  log_.Write("X10", r.house + r.unit + " " + command + " " + std::to_string(level) + ": status " +
                        std::to_string(r.status));
  PostEvent(StatusEvent(r));
}

void HostCore::ExecHouse(char house, const std::string& command) {
  const std::string c = automation::Lower(command);
  const auto function = c == "all_units_off"    ? std::optional(backends::X10Function::kAllUnitsOff)
                        : c == "all_lights_on"  ? std::optional(backends::X10Function::kAllLightsOn)
                        : c == "all_lights_off" ? std::optional(backends::X10Function::kAllLightsOff)
                                                : std::nullopt;
  if (!function) throw Error(automation::err::kInvalidProcedureCall, "Unknown house-wide command \"" + command + "\"");
  // The hub lives on the apartment's loop; what it changes is reported as
  // status events, as for the functions it hears.
  auto send = [&] { hub_->SwitchHouse(house, *function); };
  // On the apartment thread the call is made directly; from elsewhere Run waits for it, which also
  // keeps the captured references valid.
  if (apartment_.OnApartmentThread()) return send();
  apartment_.Run(send);
}

void HostCore::PluginExecX10(const std::string& code, const std::string& command, std::optional<int32_t> level) {
  // An address without a listed device is accepted here, and the log line says so. The level stays
  // optional because a plain on or off has none.
  SwitchResult r = hub_->Switch(code, command, level, false);
  log_.Write("X10", r.house + r.unit + " " + command + (level ? " " + std::to_string(*level) : std::string()) +
                        ": status " + std::to_string(r.status) + (r.has_device ? "" : " (no device at this address)"));
  // The plug-in waits for its own change: it arrives before ExecX10 returns.
  Deliver(StatusEvent(r));
}

void HostCore::PostEvent(Array parms) {
  apartment_.Post([this, parms = std::move(parms)] { Deliver(parms); });
}

void HostCore::Deliver(const Array& parms) {
  // An event without elements gets type 0, which shares no bit with any mask and so reaches
  // nobody. A mask of 36 (4 + 32) takes both status and configuration changes; a mask of 4 skips
  // type 32.
  int32_t type = parms.Elements().empty() ? 0 : parms.Elements()[0].ToLong();
  // A copy: a listener may register another one while it is called.
  std::vector<Listener> targets = listeners_;
  for (const auto& l : targets) {
    if ((l.mask & type) == 0) continue;
    try {
      automation::Call(l.object, "HSEvent", Variant(parms));
    } catch (const std::exception& e) {
      // Caught per listener, so one that fails does not keep the event from those after it.
      log_.Write(kHostLogType, "HSEvent failed: " + Describe(e));
    }
  }
}

void HostCore::RegisterEventListener(int32_t mask, const Variant& listener) {
  // Nothing checks for duplicates: a listener registered twice is called twice for an event that
  // matches both masks.
  listeners_.push_back({mask, listener});
  log_.Write(kHostLogType, "Event callback registered with mask " + std::to_string(mask));
}

void HostCore::RegisterMenu(const std::string& name, const std::string& text) {
  {
    std::lock_guard lock(mu_);
    menus_.push_back(name + ": " + text);
  }
  log_.Write(kHostLogType, "Menu entry \"" + text + "\" registered by " + name);
  if (options_.console) {
    // PageAddress locks mu_ itself, and std::mutex cannot be locked twice by one thread, so the
    // lock above has to end before this call.
    std::fprintf(options_.console, "Menu \"%s\": %s\n", text.c_str(), PageAddress().c_str());
    std::fflush(options_.console);
  }
}

std::string HostCore::HostVersion() {
  return ini_.Get(kHostSettingsFile, "Settings", "Version").value_or(kDefaultHostVersion);
}

double HostCore::SettingNumber(const char* key, double fallback, double limit) {
  auto text = ini_.Get(kHostSettingsFile, "Settings", key);
  // A missing or empty entry means the fallback; text that is no number is an error, not a silent
  // default.
  if (!text || text->empty()) return fallback;
  auto value = automation::ParseNumber(*text);
  if (!value) throw Error(automation::err::kTypeMismatch, std::string(key) + " in settings.ini is not a number");
  // The limit itself is allowed, on both sides of zero: with 90, a latitude of -90 passes and 90.5
  // throws.
  if (std::fabs(*value) > limit) {
    throw Error(automation::err::kInvalidProcedureCall, std::string(key) + " in settings.ini is out of range");
  }
  return *value;
}

std::string HostCore::SunEvent(bool rise) {
  double latitude = SettingNumber("Latitude", kDefaultLatitude, 90);
  double longitude = SettingNumber("Longitude", kDefaultLongitude, 180);
  return SunEventText(latitude, longitude, rise, std::time(nullptr));
}

std::string EveryClientOnlyLooks(IniStore& ini, bool authenticates) {
  const std::string mode = automation::Upper(ini.Get("web_settings.ini", "Settings", "usesecurity").value_or(""));
  const std::string db = ini.Get("web_settings.ini", "Settings", "dbpath").value_or("");
  // The mode matches in any letter case because it was upper-cased, while "NA" has to be written
  // exactly so. ENHANCED with a database named falls through to the empty result.
  if (mode == "ENHANCED" && (db.empty() || db == "NA"))
    return "Every client may only look: usesecurity is ENHANCED and dbpath is \"" + db +
           "\", so no client is in a menu database";
  if (mode == "BASIC" && !authenticates)
    return "Every client may only look: usesecurity is BASIC and the host has no --users file, so every client is a "
           "guest";
  return "";
}

bool HostCore::MayChange(const automation::Variant& request, const std::string& what) {
  // Made at the first request and kept for later ones. There is no lock, so callers must be on the
  // apartment thread.
  if (!access_) {
    access_ = std::make_unique<PluginState>();
    access_->host.hs = hs_;
  }
  RequestContext context(request, automation::Variant());
  return chrome::RequestMayChange(*access_, context, what);
}

}  // namespace corvane::host
