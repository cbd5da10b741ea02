// The full device screen: BuildScreen into the request's page buffer and the
// page text read out, as one request after another does, for a square table
// of cells. The cost per cell should stay flat from a household grid (16 x 16)
// to the largest table (181 x 181), and the largest page within 10x of
// copying its bytes (FullScreenCopy).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "automation/dispatch.h"
#include "grid/screen.h"
#include "core/state.h"
#include "util/fast_string.h"

namespace {

using namespace corvane;

// A host that answers every setting with its default.
Variant QuietHost() {
  auto hs = automation::MakeRef<automation::FunctionObject>("HomeSeer");
  hs->On("GetIniSetting", [](automation::Args a) { return a[2]; }).On("writelog", [](automation::Args) {
    return Variant();
  });
  return Variant(hs);
}

void FillTable(grid::DeviceTable& t, int32_t side) {
  t.WebPath = "/Corvane/";
  const char* files[] = {"led-ltBlue.gif", "led-blue.gif",   "led-green.gif",
                         "led-red.gif",    "led-yellow.gif", "led-yellow.gif"};
  for (size_t i = 0; i < 6; ++i) t.LedImages[i] = t.WebPath + files[i];
  t.rsHouse.emplace();
  for (int32_t r = 0; r < side; ++r) t.rsHouse->push_back(std::string(1, 'H').append(std::to_string(r)));
  std::vector<grid::UnitColumn> columns;
  for (int32_t c = 0; c < side; ++c) {
    std::string sort = std::string(1, '0').append(std::to_string(c + 1));
    columns.push_back({c + 1, sort.substr(sort.size() - 2)});
  }
  t.SetColumns(std::move(columns));
  for (int32_t r = 0; r < side; ++r) {
    for (int32_t c = 0; c < side; ++c) {
      const bool device = (r + c) % 3 != 0;
      std::string text(1, 'H');
      text += std::to_string(r);
      text += std::to_string(c + 1);
      if (device) {
        text += ":Living Room Lamp ";
        text += std::to_string(c);
      }
      t.Cells.push_back({text, device, device && c % 2 == 0, static_cast<int16_t>(device ? 2 + (r + c) % 4 : 1)});
    }
  }
}

// A plug-in state whose table is about `cells` cells, square.
void SetUpScreen(PluginState& st, int32_t cells) {
  const auto side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(cells))));
  st.host.hs = QuietHost();
  st.settings.BackgroundColor = "black";
  st.settings.RefreshSeconds = 10;
  FillTable(st.grid, side);
}

void FullScreen(benchmark::State& state) {
  const auto cells = static_cast<int32_t>(state.range(0));
  PluginState st;
  SetUpScreen(st, cells);
  size_t bytes = 0;
  for (auto _ : state) {
    OpenPage(st);
    RequestContext req;
    grid::BuildScreen(st, req);
    std::string page = st.request.PageBuffer->Value();
    ClosePage(st);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["per_cell"] = benchmark::Counter(
      static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline: copying the same page's bytes into a buffer kept between
// rounds.
void FullScreenCopy(benchmark::State& state) {
  PluginState st;
  SetUpScreen(st, static_cast<int32_t>(state.range(0)));
  OpenPage(st);
  RequestContext req;
  grid::BuildScreen(st, req);
  const std::string source = st.request.PageBuffer->Value();
  std::string buffer;
  for (auto _ : state) {
    buffer.assign(source);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

// 16 house codes x 16 units, and the largest table the screen numbers.
BENCHMARK(FullScreen)->Name("FullScreen")->Arg(16 * 16)->Arg(181 * 181)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScreenCopy)->Name("FullScreenCopy")->Arg(181 * 181)->Unit(benchmark::kMicrosecond);

}  // namespace
