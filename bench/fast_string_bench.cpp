// Building page text from many short fragments: the string builder against
// joining by whole-string concatenation, where every append copies the text
// so far into a new string.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "util/fast_string.h"

namespace {

// Short page fragments of 8 to 12 characters.
const std::vector<std::string>& Fragments() {
  static const std::vector<std::string> fragments = {
      "<td>&nbsp;", "</td><td>", "<img src=", "\"I42.gif\"", "name=\"I7\"", "</tr>\r\n",
      "<tr><td>A", "width=\"20\"", "onclick=c(", "'A1');\">"};
  return fragments;
}

void SetCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["per_piece"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The builder as the page buffer uses it: one builder, Reset between pages.
void BM_FastString(benchmark::State& state) {
  const auto& fragments = Fragments();
  const size_t pieces = static_cast<size_t>(state.range(0));
  corvane::util::FastString b;
  for (auto _ : state) {
    b.Reset();
    for (size_t i = 0; i < pieces; ++i) b.Add(std::string_view(fragments[i % fragments.size()]));
    std::string text = b.Value();
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state);
}

// A new builder for every page: its storage is fresh memory each time.
void BM_FastStringFresh(benchmark::State& state) {
  const auto& fragments = Fragments();
  const size_t pieces = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    corvane::util::FastString b;
    for (size_t i = 0; i < pieces; ++i) b.Add(std::string_view(fragments[i % fragments.size()]));
    std::string text = b.Value();
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state);
}

void BM_Concat(benchmark::State& state) {
  const auto& fragments = Fragments();
  const size_t pieces = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
      const std::string& piece = fragments[i % fragments.size()];
      // A new string from both parts each time, as a script's s = s & piece
      // does; an in-place append would not copy the text so far.
      std::string joined;
      joined.reserve(s.size() + piece.size());
      joined.append(s).append(piece);
      benchmark::DoNotOptimize(joined.data());
      s = std::move(joined);
    }
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state);
}

}  // namespace

BENCHMARK(BM_FastString)->Name("FastString")->Arg(1000)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_FastStringFresh)->Name("FastStringFresh")->Arg(1000)->Arg(1000000);
BENCHMARK(BM_Concat)->Name("Concat")->Arg(1000)->Arg(10000);
