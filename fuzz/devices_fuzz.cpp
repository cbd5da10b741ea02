// The device list reader and the device store: every device read keeps the
// list's rules, a bad line is counted, and switching any code with any
// command either works or fails with error 5.
//
// Input: the device list, then NUL-separated switch requests
// "code command [level]".
#include <charconv>
#include <set>

#include "automation/error.h"
#include "fuzz_input.h"
#include "host/devices.h"

namespace {

using namespace corvane::host;

void CheckList(const DeviceListParse& parsed) {
  FUZZ_CHECK(parsed.errors.size() <= kMaxDescribedBadLines);
  FUZZ_CHECK(parsed.bad_lines >= parsed.errors.size());
  FUZZ_CHECK(parsed.errors.size() == std::min(parsed.bad_lines, kMaxDescribedBadLines));
  std::set<std::string> codes;
  for (const auto& d : parsed.devices) {
    const DeviceInfo& i = d.info;
    FUZZ_CHECK(i.house.size() == 1 && i.house[0] >= 'A' && i.house[0] <= 'P', i.house);
    int unit = 0;
    auto [end, ec] = std::from_chars(i.unit.data(), i.unit.data() + i.unit.size(), unit);
    FUZZ_CHECK(ec == std::errc() && end == i.unit.data() + i.unit.size() && unit >= 1 && unit <= 99, i.unit);
    FUZZ_CHECK(std::to_string(unit) == i.unit, i.unit);
    FUZZ_CHECK(!i.name.empty() && i.name.size() <= kMaxDeviceTextBytes);
    FUZZ_CHECK(i.location.size() <= kMaxDeviceTextBytes);
    FUZZ_CHECK(i.name.find('|') == std::string::npos && i.location.find('|') == std::string::npos);
    FUZZ_CHECK(i.name.find('\n') == std::string::npos && i.location.find('\n') == std::string::npos);
    FUZZ_CHECK(codes.insert(i.Code()).second, i.Code());
    FUZZ_CHECK(ParseAddress(i.Code()).has_value(), i.Code());
    switch (d.status) {
      case kStatusOn: FUZZ_CHECK(d.level == 100); break;
      case kStatusOff:
      case kStatusUnknown: FUZZ_CHECK(d.level == 0); break;
      case kStatusDimmed: FUZZ_CHECK(i.can_dim && d.level >= 1 && d.level <= 99); break;
      default: FUZZ_CHECK(false, "status");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = corvane::fuzz::Fields(data, size, 9);
  DeviceListParse parsed = ParseDeviceList(f[0]);
  CheckList(parsed);

  DeviceStore store;
  ReloadSummary first = store.Replace(parsed.devices);
  FUZZ_CHECK(first.added == static_cast<int>(parsed.devices.size()) && first.removed == 0 && first.changed == 0);
  FUZZ_CHECK(!store.Replace(parsed.devices).Any());
  FUZZ_CHECK(store.Count() == parsed.devices.size());

  for (size_t k = 1; k < f.size(); ++k) {
    auto parts = corvane::fuzz::Split(f[k], ' ');
    std::string code = parts[0];
    std::string command = parts.size() > 1 ? parts[1] : "";
    std::optional<int32_t> level;
    if (parts.size() > 2) {
      int32_t l = 0;
      if (std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), l).ec == std::errc()) level = l;
    }
    for (bool require : {true, false}) {
      try {
        SwitchResult r = store.Switch(code, command, level, require);
        FUZZ_CHECK(r.status == kStatusOn || r.status == kStatusOff || r.status == kStatusDimmed);
        FUZZ_CHECK(!require || r.has_device);
        if (r.has_device) FUZZ_CHECK(store.Status(code) == r.status);
      } catch (const corvane::automation::Error& e) {
        FUZZ_CHECK(e.number() == corvane::automation::err::kInvalidProcedureCall);
      }
    }
  }
  // The views agree with the list read.
  auto views = store.Views();
  FUZZ_CHECK(views.size() == parsed.devices.size());
  return 0;
}
