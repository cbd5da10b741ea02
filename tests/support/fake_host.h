// An in-memory host for tests: the registration object `frm`, the host
// interface `hs`, device objects, and ASP-style request and response objects.
// It serves settings from maps, records every call, and can be told to fail
// a member by name.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "automation/dispatch.h"

namespace corvane::testing {

using automation::Variant;

struct FakeDevice {
  std::string hc;
  std::string dc;
  std::string location;
  std::string name;
  bool can_dim = false;
  Variant status = Variant(int32_t{3});  // what DeviceStatus answers
};

struct LogEntry {
  std::string type;
  std::string text;
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
  friend void PrintTo(const LogEntry& e, std::ostream* os) { *os << e.type << ": " << e.text; }
};

class FakeHost {
 public:
  FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // The objects as the plug-in receives them.
  Variant frm() const { return frm_; }
  Variant hs() const { return hs_; }

  // Settings: file, section and key match without regard to case. Three-
  // argument reads use the file "settings.ini".
  void SetIni(const std::string& file, const std::string& section, const std::string& key, const std::string& value);
  std::optional<std::string> Ini(const std::string& file, const std::string& section, const std::string& key) const;
  // Every stored setting, keyed "file|section|key" in lower case.
  const std::map<std::string, std::string>& IniValues() const { return ini_; }

  // Raises an event: HSEvent(parms) on every registered listener whose mask
  // shares a bit with parms(0).
  void RaiseEvent(std::vector<Variant> parms);
  // A status-change event (4, unit, house code, status).
  void RaiseStatusChange(const std::string& unit, const std::string& house, int32_t status);

  // Host state and what the plug-in did.
  std::string version = "2.5.0.0";
  std::string app_path = "/tmp/corvane-fake-host";
  std::vector<FakeDevice> devices;
  bool hs_is_object = true;  // false: GetHSIface answers Empty
  std::set<std::string> failing;  // member names (lower case) that raise an error
  std::vector<std::string> calls;  // every member called on frm and hs, in order
  // Every call into the host, in order: the members of frm and hs as in
  // `calls`, and those of the objects they hand out as "Object.member"
  // (DeviceEnumerator.GetNext, DeviceClass.hc, ...).
  std::vector<std::string> trace;
  // The call (an index into `trace`) that raises an error; on_fail runs
  // just before it raises, with the member's name.
  std::optional<size_t> fail_call;
  std::function<void(const std::string& member)> on_fail;
  // The device whose member was called last (nullptr before any).
  const FakeDevice* traced_device = nullptr;
  std::vector<LogEntry> log;
  std::vector<std::pair<std::string, std::string>> menus;
  std::vector<std::tuple<std::string, std::string, int16_t>> exec;  // ExecX10 calls
  std::vector<std::pair<int32_t, Variant>> listeners;               // RegisterEventCB
  // Called by ExecX10 after it is recorded (for example to report a change).
  std::function<void(FakeHost&, const std::string& device, const std::string& command, int16_t level)> on_exec;

  // A call on an object the host handed out: traced, and failed when its
  // turn in `fail_call` comes.
  void Trace(std::string member);

  // Where a device with this code is (house code and device code, as in A5).
  FakeDevice* Find(const std::string& code);

 private:
  void Record(std::string_view member);
  std::map<std::string, std::string> ini_;  // "file|section|key" in lower case
  Variant frm_;
  Variant hs_;
};

// ASP-style request: QueryString(key), Form(key), each also through .item(key)
// and as a collection, ServerVariables(name). Absent keys answer Empty.
Variant MakeRequest(std::map<std::string, std::string> query, std::map<std::string, std::string> form = {},
                    std::map<std::string, std::string> server_variables = {});
// Response: Redirect(url), recorded in `redirects`.
Variant MakeResponse(std::vector<std::string>* redirects = nullptr);

}  // namespace corvane::testing
