// A poll answer: ten queued status changes of a 16 x 16 device grid applied
// to the table and written as a hidden-frame update page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/collection.h"
#include "automation/dispatch.h"
#include "grid/device_table.h"
#include "grid/refresh.h"
#include "core/change_log.h"
#include "core/state.h"
#include "util/fast_string.h"

namespace {

using corvane::PluginState;
using corvane::automation::Args;
using corvane::automation::Array;
using corvane::automation::Collection;
using corvane::automation::FunctionObject;
using corvane::automation::MakeRef;
using corvane::automation::Variant;

// A host of 256 devices, houses A to P and units 1 to 16, answering the
// numbered device walk.
Variant GridHost() {
  auto hs = MakeRef<FunctionObject>("HomeSeer");
  hs->On("DeviceCount", [](Args) { return Variant(int16_t{256}); })
      .On("GetDevice",
          [](Args a) {
            const int32_t i = a[0].ToLong() - 1;
            auto d = MakeRef<FunctionObject>("DeviceClass");
            d->Value("hc", Variant(std::string(1, static_cast<char>('A' + i / 16))))
                .Value("dc", Variant(std::to_string(i % 16 + 1)))
                .Value("location", "Room")
                .Value("Name", "Lamp " + std::to_string(i))
                .Value("can_dim", Variant(i % 2 == 0));
            return Variant(d);
          })
      .On("DeviceStatus", [](Args) { return Variant(int32_t{3}); })
      .On("writelog", [](Args) { return Variant(); });
  return Variant(hs);
}

void BM_PollWithTenChanges(benchmark::State& state) {
  PluginState st;
  st.host.hs = GridHost();
  st.settings.RefreshSeconds = 10;
  st.changeLog.Restart();
  corvane::grid::SetupGrid(st);
  std::vector<Variant> events;
  for (int k = 0; k < 10; ++k) {
    events.push_back(Variant(Array::Of({Variant(int32_t{4}), Variant(std::to_string(k + 3)),
                                        Variant(std::string(1, static_cast<char>('B' + k))),
                                        Variant(int32_t{2 + k % 3})})));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    // The listener keeps the log bounded; here a full log starts afresh.
    if (st.changeLog.entries()->Count() >= corvane::kChangeLogBound) st.changeLog.Restart();
    for (const Variant& e : events) st.changeLog.Add(e);
    st.request.PageBuffer = std::make_unique<corvane::util::FastString>();
    corvane::RequestContext req;
    req.set_action("y");
    corvane::grid::DrawDeviceGrid(st, req);
    std::string page = st.request.PageBuffer->Value();
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_PollWithTenChanges);

}  // namespace
