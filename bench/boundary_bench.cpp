// A page's way across the C boundary on its own: from a page buffer
// (FastString) through an exported object's invoke, as the plug-in answers
// DeviceGridAsp, to the text the host's answer body takes, for a poll-sized
// page, the demo's full screen and the full screen of every device. Beside
// it, copying the same bytes once (the least a page's way can cost).
#include <benchmark/benchmark.h>

#include <string>

#include "automation/bridge.h"
#include "automation/dispatch.h"
#include "util/fast_string.h"

namespace {

using namespace corvane;

// A page of about `bytes` in pieces, as a screen is built.
void FillPage(util::FastString& page, size_t bytes) {
  page.Reset();
  for (int i = 0; page.Length() < bytes; ++i) {
    page.Add("<td class='cell'><img src='/Corvane/led-green.gif'>");
    page.Add(std::to_string(i));
    page.Add("</td>");
  }
}

void PageAcrossTheBoundary(benchmark::State& state) {
  util::FastString buffer;
  FillPage(buffer, static_cast<size_t>(state.range(0)));
  auto plugin = automation::MakeRef<automation::FunctionObject>("hspi");
  plugin->On("DeviceGridAsp", [&](automation::Args) {
    return automation::Variant(automation::MallocText::Copy(buffer.View()));
  });
  cv_object* exported = automation::Export(plugin);
  for (auto _ : state) {
    cv_variant result{CV_EMPTY, {}};
    cv_error error{0, nullptr, nullptr};
    exported->vtbl->invoke(exported, "DeviceGridAsp", CV_METHOD, nullptr, 0, &result, &error);
    automation::MallocText body = automation::TakeFromAbi(&result).TakeMallocText();
    benchmark::DoNotOptimize(body.data());
    benchmark::ClobberMemory();
  }
  exported->vtbl->release(exported);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.Length()));
}

void PageCopiedOnce(benchmark::State& state) {
  util::FastString buffer;
  FillPage(buffer, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    automation::MallocText body = automation::MallocText::Copy(buffer.View());
    benchmark::DoNotOptimize(body.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.Length()));
}

BENCHMARK(PageAcrossTheBoundary)->Arg(2118)->Arg(17037)->Arg(424155)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageCopiedOnce)->Arg(2118)->Arg(17037)->Arg(424155)->Unit(benchmark::kMicrosecond);

}  // namespace
