// Helpers shared by the shell's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "grid/device_table.h"
#include "core/state.h"
#include "support/errors.h"
#include "support/fake_host.h"

namespace corvane::testing {

// An array value of the given elements.
inline automation::Variant Of(std::vector<automation::Variant> e) {
  return automation::Variant(automation::Array::Of(std::move(e)));
}

inline std::vector<std::string> Repeat(const std::string& s, size_t n) { return std::vector<std::string>(n, s); }

inline std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The host calls the device table's rebuild makes, found by a run of its own
// on a fresh host with the same devices.
inline std::vector<std::string> GridCalls(bool host_v2, const std::vector<FakeDevice>& devices) {
  FakeHost host;
  host.devices = devices;
  PluginState st;
  st.host.hs = host.hs();
  st.host.HostV2 = host_v2;
  grid::SetupGrid(st);
  return host.calls;
}

}  // namespace corvane::testing
