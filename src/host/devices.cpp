/*
 * Turns the device list's text and the kept-state text into values, and holds the device table
 * that answers and changes device states. ParseDeviceList yields entries, and DeviceStore::Replace
 * merges them into the table so that a device listed before keeps its live state. States handed to
 * Keep wait there until Replace meets a newly listed device with that code. Switch works out the
 * new state with ApplyX10Command, and KeptStatesText writes the form that ParseKeptStates reads
 * back. The store's public methods take one mutex and give out results or shared pointers to
 * constant device details, which stay usable after a later Replace.
 */
#include "host/devices.h"

#include <map>

#include "automation/error.h"
#include "automation/object.h"
#include "automation/trim.h"

namespace corvane::host {

using automation::Error;
using automation::Trim;
using automation::kLineBlanks;

namespace {

// Empty parts are kept, so the field count is right: "a||b" gives three parts and an empty text
// gives one. The parts are views into `s`, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (true) {
    size_t at = s.find(sep, pos);
    parts.push_back(Trim(s.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos), kLineBlanks));
    if (at == std::string_view::npos) return parts;
    pos = at + 1;
  }
}

// At most four digits are taken, so the sum stays at or below 9999 and cannot overflow. Signs and
// inner blanks are refused; leading zeros are fine ("007" gives 7).
std::optional<int> SmallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// An empty or unknown word gives nothing rather than false, so the caller can report the line
// instead of guessing.
std::optional<bool> YesNo(std::string_view s) {
  std::string v = automation::Lower(s);
  if (v == "yes" || v == "true" || v == "1" || v == "y") return true;
  if (v == "no" || v == "false" || v == "0" || v == "n") return false;
  return std::nullopt;
}

// The starting state of a list line; nothing when it is not one.
std::optional<DeviceState> StartingState(std::string_view text, bool can_dim, std::string& why) {
  std::string v = automation::Lower(text);
  if (v == "on") return DeviceState{kStatusOn, 100};
  if (v == "off") return DeviceState{kStatusOff, 0};
  if (v == "unknown") return DeviceState{kStatusUnknown, 0};
  // Only the prefix is tested and the rest is trimmed, so "dim 40" and "dim40" both give level 40,
  // while "dimmer" fails below as a bad level.
  if (v.rfind("dim", 0) == 0) {
    if (!can_dim) {
      why = "status dim for a device that cannot dim";
      return std::nullopt;
    }
    auto level = SmallNumber(Trim(std::string_view(v).substr(3), kLineBlanks));
    // 0 and 100 are refused because "off" and "on" stand for them; a dimmed state from here is
    // always strictly between.
    if (!level || *level < 1 || *level > 99) {
      why = "dim needs a level from 1 to 99";
      return std::nullopt;
    }
    return DeviceState{kStatusDimmed, *level};
  }
  why = "status must be on, off, dim N or unknown, not \"" + std::string(text) + "\"";
  return std::nullopt;
}

// The one spelling of a code used as a map key: "a01" and "A1" both parse to house A, unit 1, and
// give "A1". Replace looks kept states up by DeviceInfo::Code(), so both must spell codes alike.
std::string AddressKey(const X10Address& a) { return a.house + std::to_string(a.unit); }

// An empty field counts as a module, so a line can leave the type blank and still give options in
// the field after it.
std::optional<DeviceKind> KindOf(std::string_view text) {
  std::string v = automation::Lower(text);
  if (v.empty() || v == "module") return DeviceKind::kModule;
  if (v == "motion") return DeviceKind::kMotion;
  if (v == "door") return DeviceKind::kDoor;
  if (v == "remote") return DeviceKind::kRemote;
  return std::nullopt;
}

// "9B:26:80" (17-bit form) or "0x3C" (8-bit form), kept in upper case.
std::optional<std::string> SecurityAddress(std::string_view text) {
  std::string v;
  for (char c : text) v += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  if (v.size() == 8 && v[2] == ':' && v[5] == ':') {
    for (size_t i : {0, 1, 3, 4, 6, 7})
      if (!hex(v[i])) return std::nullopt;
    return v;
  }
  // The text is in upper case by now, hence the test for "0X"; the result gets a lower-case x
  // back, so "0x3c" becomes "0x3C".
  if (v.size() == 4 && v[0] == '0' && v[1] == 'X' && hex(v[2]) && hex(v[3])) return "0x" + v.substr(2);
  return std::nullopt;
}

// The options field into `info`; false with `why` for a word it cannot use.
bool ReadOptions(std::string_view text, DeviceInfo& info, std::string& why) {
  // `info` must already hold can_dim and kind, since several options are checked against them. On
  // failure it may be partly filled, so the caller has to drop it.
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ',')) ++pos;
    size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',') ++end;
    // Reached when only separators were left, as in "rf,".
    if (end == pos) break;
    const std::string word = automation::Lower(text.substr(pos, end - pos));
    // Messages show the word as typed, cut to 40 bytes; matching uses the lower-case copy.
    const std::string shown(text.substr(pos, std::min<size_t>(end - pos, 40)));
    pos = end;
    const size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    auto number = [&](int max) -> std::optional<int> {
      // Six digits at most keep the sum below 1000000, so it cannot overflow before the range
      // check.
      if (value.empty() || value.size() > 6) return std::nullopt;
      int n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
      }
      if (n < 1 || n > max) return std::nullopt;
      return n;
    };
    if (word == "pl" || word == "rf") {
      info.medium = word == "rf" ? DeviceMedium::kRadio : DeviceMedium::kPowerLine;
    } else if (word == "steps" || word == "xdim") {
      // The comma operator sets `why` first and then returns false.
      if (!info.can_dim) return why = "\"" + shown + "\" is for a device that can dim", false;
      info.dim = word == "xdim" ? DeviceDim::kExtended : DeviceDim::kSteps;
    } else if (key == "dimsteps" && eq != std::string::npos) {
      if (!info.can_dim) return why = "\"" + shown + "\" is for a device that can dim", false;
      auto n = number(31);
      if (!n) return why = "dimsteps must be a number from 1 to 31", false;
      info.dim_steps = *n;
    } else if (key == "off" && eq != std::string::npos) {
      if (info.kind != DeviceKind::kMotion && info.kind != DeviceKind::kDoor) {
        return why = "off= is for a motion or door sensor", false;
      }
      auto n = number(86400);
      if (!n) return why = "off= must be a number of seconds from 1 to 86400", false;
      info.off_after = *n;
    } else if (key == "sec" && eq != std::string::npos) {
      if (info.kind != DeviceKind::kMotion && info.kind != DeviceKind::kDoor) {
        return why = "sec= is for a motion or door sensor", false;
      }
      auto address = SecurityAddress(value);
      if (!address) return why = "sec= needs a security address such as 9B:26:80 or 0x3C", false;
      info.security = *address;
    } else {
      return why = "unknown option \"" + shown + "\" (use pl, rf, steps, xdim, dimsteps=N, off=S or sec=ADDRESS)", false;
    }
  }
  // Checked after the loop so that "rf xdim" and "xdim rf" are refused alike.
  if (info.medium == DeviceMedium::kRadio && info.dim == DeviceDim::kExtended) {
    return why = "xdim cannot be sent by radio", false;
  }
  return true;
}

}  // namespace

std::string_view KindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::kModule:
      return "module";
    case DeviceKind::kMotion:
      return "motion";
    case DeviceKind::kDoor:
      return "door";
    case DeviceKind::kRemote:
      return "remote";
  }
  // Reached only for a value outside the enumerators.
  return "module";
}

// The code must come without blanks around it. The house letter may be in either case and is
// returned in upper case: "p07" gives house "P", unit 7.
std::optional<X10Address> ParseAddress(std::string_view code) {
  if (code.size() < 2) return std::nullopt;
  char h = code[0];
  if (h >= 'a' && h <= 'z') h = static_cast<char>(h - 'a' + 'A');
  if (h < 'A' || h > 'P') return std::nullopt;
  auto unit = SmallNumber(code.substr(1));
  if (!unit || *unit < 1 || *unit > 99) return std::nullopt;
  return X10Address{std::string(1, h), *unit};
}

// A bad line is counted and skipped while the others still count, so one mistake does not lose the
// whole list.
DeviceListParse ParseDeviceList(std::string_view text) {
  DeviceListParse out;
  std::map<std::string, int> seen;  // code → line
  int line_no = 0;
  size_t pos = 0;
  // `pos` may equal the size, which lets the text after a last newline pass as an empty line; size
  // + 1 is what ends the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++line_no;
    if (line_no == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    std::string_view line = Trim(raw, kLineBlanks);
    if (line.empty() || line.front() == '#') continue;
    auto bad = [&](const std::string& why) {
      // Every bad line is counted, but only the first kMaxDescribedBadLines get a text, which
      // bounds the error list.
      if (++out.bad_lines <= kMaxDescribedBadLines) out.errors.push_back("line " + std::to_string(line_no) + ": " + why);
    };
    auto fields = Split(line, '|');
    if (fields.size() < 5 || fields.size() > 7) {
      bad("expected 5 to 7 fields separated by \"|\", found " + std::to_string(fields.size()));
      continue;
    }
    auto address = ParseAddress(fields[0]);
    if (!address) {
      bad("\"" + std::string(fields[0]) + "\" is no device code (house code A to P and unit 1 to 99)");
      continue;
    }
    auto dim = YesNo(fields[1]);
    if (!dim) {
      bad("dimmable must be yes or no, not \"" + std::string(fields[1]) + "\"");
      continue;
    }
    std::string why;
    // Needs the dimmable field first: "dim 40" is refused for a device that cannot dim.
    auto state = StartingState(fields[2], *dim, why);
    if (!state) {
      bad(why);
      continue;
    }
    if (fields[4].empty()) {
      bad("the device has no name");
      continue;
    }
    if (fields[3].size() > kMaxDeviceTextBytes || fields[4].size() > kMaxDeviceTextBytes) {
      bad(std::string(fields[3].size() > kMaxDeviceTextBytes ? "the location" : "the name") + " is longer than " +
          std::to_string(kMaxDeviceTextBytes) + " bytes");
      continue;
    }
    DeviceListEntry e;
    e.info.can_dim = *dim;
    if (fields.size() > 5) {
      auto kind = KindOf(fields[5]);
      if (!kind) {
        bad("type must be module, motion, door or remote, not \"" + std::string(fields[5].substr(0, 40)) + "\"");
        continue;
      }
      e.info.kind = *kind;
      if (*kind != DeviceKind::kModule && *dim) {
        bad("a " + std::string(KindName(*kind)) + " cannot dim");
        continue;
      }
    }
    // The kind and can_dim are set above because ReadOptions tests them.
    if (fields.size() > 6 && !ReadOptions(fields[6], e.info, why)) {
      bad(why);
      continue;
    }
    std::string key = AddressKey(*address);
    if (auto it = seen.find(key); it != seen.end()) {
      bad(key + " is already listed on line " + std::to_string(it->second));
      continue;
    }
    seen.emplace(key, line_no);
    e.info.house = address->house;
    e.info.unit = std::to_string(address->unit);
    e.info.location = std::string(fields[3]);
    e.info.name = std::string(fields[4]);
    e.status = state->status;
    e.level = state->level;
    e.line = line_no;
    out.devices.push_back(std::move(e));
  }
  return out;
}

// Works out a state and changes nothing itself. A level matters only for "dim": 40 gives dimmed at
// 40, or fully on when the device cannot dim; 0 or less gives off, and 100 or more gives on.
DeviceState ApplyX10Command(std::string_view command, std::optional<int32_t> level, bool can_dim) {
  std::string c = automation::Lower(Trim(command, kLineBlanks));
  if (c == "on") return {kStatusOn, 100};
  if (c == "off") return {kStatusOff, 0};
  if (c == "dim") {
    if (!level) throw Error(automation::err::kInvalidProcedureCall, "dim needs a level");
    if (*level <= 0) return {kStatusOff, 0};
    if (*level >= 100 || !can_dim) return {kStatusOn, 100};
    return {kStatusDimmed, *level};
  }
  throw Error(automation::err::kInvalidProcedureCall, "Unknown X10 command \"" + std::string(command) + "\"");
}

KeptStates ParseKeptStates(std::string_view text) {
  KeptStates out;
  size_t pos = 0;
  // The limit counts different codes, not lines, since a repeated code overwrites its entry.
  while (pos < text.size() && out.size() < kMaxKeptStates) {
    size_t nl = text.find('\n', pos);
    std::string_view line = Trim(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos), kLineBlanks);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    auto address = ParseAddress(line.substr(0, space));
    std::string why;
    // The device list is not known here, so dimming is allowed for every code; Replace turns a
    // dimmed state into on where the device cannot dim. Lines that do not parse are skipped
    // silently, and `why` is dropped.
    auto state = address ? StartingState(Trim(line.substr(space + 1), kLineBlanks), true, why) : std::nullopt;
    if (!state || state->status == kStatusUnknown) continue;
    out[AddressKey(*address)] = *state;
  }
  return out;
}

// Devices in an unknown state are left out, so after a restart they begin with the list's starting
// state. ParseKeptStates must be able to read each form written here, such as "A1 dim 40".
std::string KeptStatesText(const std::vector<DeviceView>& devices) {
  std::string out;
  for (const auto& d : devices) {
    if (d.status == kStatusOn) {
      out += d.house_code + d.unit_code + " on\n";
    } else if (d.status == kStatusOff) {
      out += d.house_code + d.unit_code + " off\n";
    } else if (d.status == kStatusDimmed) {
      out += d.house_code + d.unit_code + " dim " + std::to_string(d.level) + "\n";
    }
  }
  return out;
}

ReloadSummary DeviceStore::Replace(const std::vector<DeviceListEntry>& list) {
  std::lock_guard lock(mu_);
  std::map<std::string, const Entry*> old;
  // These pointers reach into entries_, which therefore must not change until the swap at the end.
  for (const auto& e : entries_) old.emplace(e.info->Code(), &e);
  ReloadSummary summary;
  std::vector<Entry> next;
  next.reserve(list.size());
  for (const auto& item : list) {
    auto it = old.find(item.info.Code());
    if (it == old.end()) {
      ++summary.added;
      Entry fresh{std::make_shared<const DeviceInfo>(item.info), {item.status, item.level}};
      // A kept state goes before the list's starting state. It is used once: a device taken off
      // the list and added again later starts from the list, unless Keep was called in between.
      if (auto kept = kept_.find(item.info.Code()); kept != kept_.end()) {
        DeviceState s = kept->second;
        if (s.status == kStatusDimmed && !item.info.can_dim) s = {kStatusOn, 100};
        fresh.state = s;
        fresh.assumed = kept_assumed_;
        kept_.erase(kept);
      }
      next.push_back(std::move(fresh));
      continue;
    }
    const Entry& was = *it->second;
    // Only the details are compared. A new starting state in the list neither counts as a change
    // nor touches the live state of a device already in the table.
    const bool same = *was.info == item.info;
    if (!same) ++summary.changed;
    // Changed details get a new object instead of an edit in place, so holders of the old pointer
    // keep reading consistent data.
    Entry kept_entry{same ? was.info : std::make_shared<const DeviceInfo>(item.info), was.state, was.assumed};
    // A device that was dimmed at 40 and is now listed as not dimmable becomes on at 100, as
    // ApplyX10Command would have it.
    if (kept_entry.state.status == kStatusDimmed && !item.info.can_dim) kept_entry.state = {kStatusOn, 100};
    next.push_back(std::move(kept_entry));
    old.erase(it);
  }
  // Each match was erased from `old`, so what remains is no longer listed.
  summary.removed = static_cast<int>(old.size());
  entries_ = std::move(next);
  return summary;
}

// Changes no device by itself: the states wait for the next Replace and reach only devices it
// adds. For states to be restored at a start, this has to come before the first Replace. Unused
// states of an earlier call are dropped.
void DeviceStore::Keep(KeptStates states, bool assumed) {
  std::lock_guard lock(mu_);
  kept_ = std::move(states);
  kept_assumed_ = assumed;
}

// Details and state are copied under one lock, so the result shows the table at a single moment.
std::vector<DeviceStore::Snapshot> DeviceStore::Snapshots() const {
  std::lock_guard lock(mu_);
  std::vector<Snapshot> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back({e.info, e.state, e.assumed});
  return out;
}

std::optional<DeviceStore::Snapshot> DeviceStore::Find(std::string_view code) const {
  auto address = ParseAddress(code);
  if (!address) return std::nullopt;
  std::lock_guard lock(mu_);
  const Entry* e = FindLocked(*address);
  if (!e) return std::nullopt;
  return Snapshot{e->info, e->state, e->assumed};
}

size_t DeviceStore::Count() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

// Gives null past the end. A Replace may come between Count and this call, so callers looping by
// index must expect null; List avoids that.
std::shared_ptr<const DeviceInfo> DeviceStore::At(size_t index) const {
  std::lock_guard lock(mu_);
  return index < entries_.size() ? entries_[index].info : nullptr;
}

std::vector<std::shared_ptr<const DeviceInfo>> DeviceStore::List() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<const DeviceInfo>> all;
  for (const auto& e : entries_) all.push_back(e.info);
  return all;
}

std::vector<DeviceView> DeviceStore::Views() const {
  std::lock_guard lock(mu_);
  std::vector<DeviceView> views;
  for (const auto& e : entries_) {
    views.push_back({e.info->house, e.info->unit, e.info->location, e.info->name, e.info->can_dim, e.state.status,
                     e.state.level, e.assumed, e.info->Reports()});
  }
  return views;
}

// The caller must hold mu_, and use the pointer only while holding it, because Replace puts a new
// vector in place. Units are compared as text without leading zeros, the form ParseDeviceList
// stores.
DeviceStore::Entry* DeviceStore::FindLocked(const X10Address& address) {
  const std::string unit = std::to_string(address.unit);
  for (auto& e : entries_)
    if (e.info->house == address.house && e.info->unit == unit) return &e;
  return nullptr;
}

const DeviceStore::Entry* DeviceStore::FindLocked(const X10Address& address) const {
  // The cast only shares the search; the other overload changes nothing.
  return const_cast<DeviceStore*>(this)->FindLocked(address);
}

// A malformed code and an unlisted device both read as unknown, where Switch throws for the
// malformed one.
int32_t DeviceStore::Status(std::string_view code) const {
  auto address = ParseAddress(code);
  if (!address) return kStatusUnknown;
  std::lock_guard lock(mu_);
  const Entry* e = FindLocked(*address);
  return e ? e->state.status : kStatusUnknown;
}

SwitchResult DeviceStore::Switch(std::string_view code, std::string_view command, std::optional<int32_t> level,
                                 bool require_device) {
  auto address = ParseAddress(code);
  if (!address) {
    throw Error(automation::err::kInvalidProcedureCall, "\"" + std::string(code) + "\" is no X10 device code");
  }
  std::lock_guard lock(mu_);
  Entry* e = FindLocked(*address);
  if (!e) {
    if (require_device) throw Error(automation::err::kInvalidProcedureCall, "No device " + AddressKey(*address));
    // With no entry to ask, dimming is assumed possible: "dim" at 40 reports dimmed. Nothing is
    // stored, and the leading false tells the caller that no listed device changed.
    DeviceState s = ApplyX10Command(command, level, true);
    return {false, address->house, std::to_string(address->unit), s.status};
  }
  // A bad command throws before the assignment, so the entry keeps its old state.
  e->state = ApplyX10Command(command, level, e->info->can_dim);
  // The state now comes from a command, no longer from a restored guess.
  e->assumed = false;
  return {true, e->info->house, e->info->unit, e->state.status};
}

}  // namespace corvane::host
