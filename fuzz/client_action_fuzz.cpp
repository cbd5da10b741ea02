// The device grid against any device list and any client action: the clicked
// cell is found or not, a device is switched only with on, off or dim, every
// answer is a page, and the update command of a click or poll names only
// cells of the table and their LED images.
//
// Input: the host's devices, one per line "house|unit|location|name|dim|status"
// ("dim" 1 for a dimmable device; status a number or any text), then
// NUL-separated requests: a client action, or "!unit|house|status" for a
// status change the host reports before the next request.
#include <charconv>
#include <set>

#include "fuzz_input.h"
#include "core/device_table.h"
#include "grid/device_table.h"
#include "grid/refresh.h"
#include "core/state.h"
#include "support/fake_host.h"
#include "support/fake_platform.h"
#include "update_command.h"
#include "util/fast_string.h"

namespace {

using corvane::automation::Variant;

Variant StatusValue(const std::string& text) {
  int32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && end == text.data() + text.size()) return Variant(n);
  return Variant(text);
}

void CheckCommand(const corvane::grid::DeviceTable& t, const std::string& command) {
  const std::set<std::string> images(t.LedImages.begin(), t.LedImages.end());
  auto items = corvane::fuzz::ReadCommand(command);
  if (command.empty()) return;
  FUZZ_CHECK(items.size() >= 2, command);
  FUZZ_CHECK(items[0].key == "Frame" && items[0].type == "name" && items[0].value == "visible", command);
  FUZZ_CHECK(items[1].key == "Form" && items[1].type == "name" && items[1].value == "status", command);
  for (size_t i = 2; i < items.size(); ++i) {
    const auto& it = items[i];
    FUZZ_CHECK(it.key.size() > 1 && it.key[0] == 'I' && it.type == "src", command);
    size_t cell = 0;
    auto [end, ec] = std::from_chars(it.key.data() + 1, it.key.data() + it.key.size(), cell);
    FUZZ_CHECK(ec == std::errc() && end == it.key.data() + it.key.size() && cell < t.Cells.size(), command);
    FUZZ_CHECK(images.count(it.value) == 1, command);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = corvane::fuzz::Fields(data, size, 12);
  corvane::testing::RecordingPlatform platform;
  corvane::platform::ScopedPlatform scoped{platform};
  corvane::testing::FakeHost host;
  size_t lines = 0;
  for (const std::string& line : corvane::fuzz::Split(f[0], '\n')) {
    if (++lines > 64) break;
    auto p = corvane::fuzz::Split(line, '|');
    p.resize(6);
    host.devices.push_back({p[0], p[1], p[2], p[3], p[4] == "1", StatusValue(p[5])});
  }
  corvane::PluginState st;
  st.host.hs = host.hs();
  st.host.HostV2 = true;
  st.settings.colChanges = corvane::automation::MakeRef<corvane::automation::Collection>();
  st.settings.RefreshSeconds = 10;
  corvane::grid::SetupGrid(st);
  const auto& t = st.grid;
  FUZZ_CHECK(t.Cells.size() == static_cast<size_t>(t.HouseCount()) * static_cast<size_t>(t.UnitCount()));

  for (size_t k = 1; k < f.size(); ++k) {
    const std::string& request = f[k];
    if (!request.empty() && request[0] == '!') {
      auto p = corvane::fuzz::Split(request.substr(1), '|');
      p.resize(3);
      st.settings.colChanges->Add(Variant(corvane::automation::Array::Of(
          {Variant(int32_t{4}), Variant(p[0]), Variant(p[1]), StatusValue(p[2])})));
      continue;
    }
    // The house and unit as the click reads them: FindCell answers a cell of
    // the table or nothing.
    if (auto cell = corvane::grid::FindCell(t, request.substr(0, 1), request.size() > 1 ? request.substr(1) : ""))
      FUZZ_CHECK(*cell >= 0 && static_cast<size_t>(*cell) < t.Cells.size());
    host.exec.clear();
    st.request.ClientAction = request;
    st.request.PageBuffer = std::make_unique<corvane::util::FastString>();
    corvane::grid::DrawDeviceGrid(st);
    const std::string page = st.request.PageBuffer->Value();
    FUZZ_CHECK(!page.empty());
    FUZZ_CHECK(host.exec.size() <= 1);
    for (const auto& [device, command, level] : host.exec) {
      FUZZ_CHECK((command == "off" && level == 0) || (command == "on" && level == 100) ||
                 (command == "dim" && level == 50));
      FUZZ_CHECK(!device.empty());
    }
    if (auto command = corvane::fuzz::PageCommand(page)) CheckCommand(t, *command);
    else FUZZ_CHECK(request == "xx", page);
    for (const auto& cell_state : t.Cells) FUZZ_CHECK(cell_state.State >= 0 && cell_state.State <= 5);
  }
  return 0;
}
