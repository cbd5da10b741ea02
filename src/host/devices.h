// The host's X10 devices.
//
// The device list file (config/devices.txt in the site) holds one device per
// line, five to seven fields separated by "|", blanks around the fields
// ignored:
//
//   # code | dimmable | status | location    | name         | type   | options
//   A1     | yes      | on     | Living Room | Floor Lamp
//   A2     | no       | off    | Living Room | Television   |        | rf
//   B12    | yes      | dim 40 | Bedroom     | Reading Lamp | module | xdim
//   C1     | no       | off    | Hall        | Hall Motion  | motion | off=90
//   C2     | no       | off    | Hall        | Front Door   | door   | sec=9B:26:80
//   D1     | no       | off    | Kitchen     | Remote 1     | remote
//
//   code      house code (a letter A to P, either case; kept in upper case)
//             followed by the unit number 1 to 99 (leading zeros dropped)
//   dimmable  yes or no (also true/false, 1/0)
//   status    the starting state: on, off, dim N (a dimmable device at N
//             percent, 1 to 99) or unknown
//   location  any text without "|" (may be empty), at most 200 bytes
//   name      any text without "|" (not empty), at most 200 bytes
//   type      module (the default, also when empty): a lamp or appliance
//             module the host switches; motion or door: a sensor that
//             reports On and Off; remote: a remote's button (its On and Off
//             are news, not states of a module). Sensors and remotes cannot
//             dim and are not switched by the host.
//   options   words separated by blanks:
//             pl, rf       send by power line or by radio (default: the
//                          setting Send in [Devices])
//             steps, xdim  how a level is sent (default: DimMethod)
//             dimsteps=N   the dim steps from full to dark the module
//                          takes, 1 to 31 (default: DimSteps, 31)
//             off=S        a sensor that never sends Off counts as off S
//                          seconds (1 to 86400) after its last On
//             sec=ADDRESS  the sensor reports by X10 security radio (RFSEC)
//                          from this address ("9B:26:80" or "0x3C")
//
// Old lists of five fields mean the same as before: modules, with the
// back-end's defaults.
//
// Blank lines and lines starting with "#" are ignored. A line that breaks
// these rules, and a second line for a code already listed, is reported and
// skipped; the other lines still count.
//
// The length limit keeps every device clickable: a click on the grid carries
// the cell's text (code, location and name) in the page's address, and the
// web server takes addresses long enough for the longest accepted cell.
//
// Status numbers as the host reports them: 2 on, 3 off, 4 dimmed, and 17 for
// a device whose state is unknown or a code that names no device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_services.h"

namespace corvane::host {

inline constexpr int32_t kStatusOn = 2;
inline constexpr int32_t kStatusOff = 3;
inline constexpr int32_t kStatusDimmed = 4;
inline constexpr int32_t kStatusUnknown = 17;

enum class DeviceKind { kModule, kMotion, kDoor, kRemote };
// How a module is sent to; kDefault: as the back-end's settings say.
enum class DeviceMedium { kDefault, kPowerLine, kRadio };
enum class DeviceDim { kDefault, kSteps, kExtended };

// "module", "motion", "door", "remote".
std::string_view KindName(DeviceKind kind);

// What describes a device; fixed for the life of the object (a rename in the
// device list makes a new one).
struct DeviceInfo {
  std::string house;  // "A"
  std::string unit;   // "5"
  bool can_dim = false;
  std::string location;
  std::string name;
  DeviceKind kind = DeviceKind::kModule;
  DeviceMedium medium = DeviceMedium::kDefault;
  DeviceDim dim = DeviceDim::kDefault;
  int dim_steps = 0;      // 0: the back-end's default
  int off_after = 0;      // seconds; 0: the sensor sends its own Off
  std::string security;   // RFSEC address in upper case ("9B:26:80"); empty: none
  std::string Code() const { return house + unit; }
  // A sensor or remote: it reports, the host does not switch it.
  bool Reports() const { return kind != DeviceKind::kModule; }
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

struct DeviceListEntry {
  DeviceInfo info;
  int32_t status = kStatusOff;
  int32_t level = 0;
  int line = 0;  // line number in the file
};

// The longest location and the longest name a device may have, in bytes.
inline constexpr size_t kMaxDeviceTextBytes = 200;
// How many of a read's bad lines are described one by one; the rest are
// only counted, so a broken list cannot flood the log.
inline constexpr size_t kMaxDescribedBadLines = 10;

struct DeviceListParse {
  std::vector<DeviceListEntry> devices;
  // "line 7: ..." for the first kMaxDescribedBadLines skipped lines.
  std::vector<std::string> errors;
  size_t bad_lines = 0;  // every skipped line
};

DeviceListParse ParseDeviceList(std::string_view text);

// An X10 address: house code letter and unit number, as in "A5" or "b05".
struct X10Address {
  std::string house;  // upper case
  int unit = 0;
  friend bool operator==(const X10Address&, const X10Address&) = default;
};
std::optional<X10Address> ParseAddress(std::string_view code);

// The state a device is in after an X10 command ("on", "off" or "dim", in any
// letter case):
//   on              status 2, level 100
//   off             status 3, level 0
//   dim L           L <= 0: off; L >= 100: on; otherwise a dimmable device
//                   is dimmed to L (status 4) and one that cannot dim is on
// A dim without a level, or any other command, throws automation::Error 5.
struct DeviceState {
  int32_t status = kStatusOff;
  int32_t level = 0;
  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

// The last known states of the devices, as kept in the site between runs:
// a line per device, "A1 on", "A2 off", "B12 dim 40" (unknown states are not
// kept). Lines that are none of these are skipped; at most kMaxKeptStates
// are read.
inline constexpr size_t kMaxKeptStates = 10000;
using KeptStates = std::map<std::string, DeviceState>;  // code ("A1") → state
KeptStates ParseKeptStates(std::string_view text);
std::string KeptStatesText(const std::vector<DeviceView>& devices);
DeviceState ApplyX10Command(std::string_view command, std::optional<int32_t> level, bool can_dim);

// What a reload of the device list changed.
struct ReloadSummary {
  int added = 0;
  int removed = 0;
  int changed = 0;  // location, name, dimming, type or options changed
  bool Any() const { return added + removed + changed > 0; }
};

// The result of switching an address: the status to report as an event.
struct SwitchResult {
  bool has_device = false;
  std::string house;  // the device's own house code (or the address's)
  std::string unit;   // the device's own unit code (or the address's)
  int32_t status = kStatusOff;
};

// The devices with their states; safe from any thread.
class DeviceStore {
 public:
  // Replaces the list. Devices that stay (same code) keep their state; new
  // ones start in their kept state (see Keep), otherwise in the state the
  // list gives them.
  ReloadSummary Replace(const std::vector<DeviceListEntry>& entries);

  // States to start devices new to the store from (each used once), marked
  // assumed when `assumed`: a state from before a restart that X10 cannot
  // confirm.
  void Keep(KeptStates states, bool assumed);

  size_t Count() const;
  // 0-based; null when out of range.
  std::shared_ptr<const DeviceInfo> At(size_t index) const;
  std::vector<std::shared_ptr<const DeviceInfo>> List() const;
  std::vector<DeviceView> Views() const;

  // Status of a device code, kStatusUnknown for a code no device has.
  int32_t Status(std::string_view code) const;

  // Switches the device at `code`. A code that is no X10 address throws
  // automation::Error 5. An address that no device has throws the same when
  // `require_device` is set; otherwise the command counts as sent (to a
  // module the host does not list) and the result tells its status.
  SwitchResult Switch(std::string_view code, std::string_view command, std::optional<int32_t> level,
                      bool require_device);

  // A device with its state, read at one moment.
  struct Snapshot {
    std::shared_ptr<const DeviceInfo> info;
    DeviceState state;
    bool assumed = false;
  };
  std::vector<Snapshot> Snapshots() const;
  // The device at `code` (an address in any spelling), if listed.
  std::optional<Snapshot> Find(std::string_view code) const;

 private:
  struct Entry {
    std::shared_ptr<const DeviceInfo> info;
    DeviceState state;
    bool assumed = false;
  };
  Entry* FindLocked(const X10Address& address);
  const Entry* FindLocked(const X10Address& address) const;

  mutable std::mutex mu_;
  std::vector<Entry> entries_;
  KeptStates kept_;
  bool kept_assumed_ = false;
};

}  // namespace corvane::host
