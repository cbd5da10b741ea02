// The script engine: a counted loop with Mod and If, calls of a two-argument
// function and of a class method, building one string with & and growing an
// array with ReDim Preserve (both linear: the cost per piece stays flat from
// 1,000 to 20,000 pieces), Dictionary adds and lookups (per key, and the heap
// bytes each entry takes, flat from 10,000 to 1,000,000 keys), and parsing a
// 1,000-line script.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "platform/dictionary.h"
#include "script/engine.h"
#include "script/parser.h"

namespace {

using corvane::automation::Args;
using corvane::automation::Variant;
using corvane::script::Engine;

void PerOperation(benchmark::State& state, int64_t operations) {
  state.SetItemsProcessed(state.iterations() * operations);
  state.counters["per_op"] = benchmark::Counter(static_cast<double>(operations),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs the procedure `proc` of `code` with the benchmark's argument as its n.
void TimeProcedure(benchmark::State& state, const char* code, const char* proc) {
  Engine e;
  e.AddCode(code);
  Variant n(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(e.Run(proc, Args(&n, 1)));
  PerOperation(state, state.range(0));
}

void BM_ScriptLoopModIf(benchmark::State& state) {
  TimeProcedure(state,
                "Function CountLoop(n)\n"
                "  Dim i, c\n"
                "  c = 0\n"
                "  For i = 1 To n\n"
                "    If i Mod 3 = 0 Then c = c + 1\n"
                "  Next\n"
                "  CountLoop = c\n"
                "End Function\n",
                "CountLoop");
}
BENCHMARK(BM_ScriptLoopModIf)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ScriptCalls(benchmark::State& state) {
  TimeProcedure(state,
                "Function Add2(a, b)\n"
                "  Add2 = a + b\n"
                "End Function\n"
                "Function Calls(n)\n"
                "  Dim i, t\n"
                "  t = 0\n"
                "  For i = 1 To n\n"
                "    t = Add2(t, i)\n"
                "  Next\n"
                "  Calls = t\n"
                "End Function\n",
                "Calls");
}
BENCHMARK(BM_ScriptCalls)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_ScriptConcat(benchmark::State& state) {
  TimeProcedure(state,
                "Function Build(n)\n"
                "  Dim i, s\n"
                "  s = \"\"\n"
                "  For i = 1 To n\n"
                "    s = s & \"<td>\" & i & \"</td>\"\n"
                "  Next\n"
                "  Build = Len2(s)\n"
                "End Function\n"
                "Function Len2(s) : Len2 = 0 : End Function\n",
                "Build");
}
BENCHMARK(BM_ScriptConcat)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ScriptMethodCalls(benchmark::State& state) {
  TimeProcedure(state,
                "Class Acc\n"
                "  Private total\n"
                "  Public Sub Add(v) : total = total + v : End Sub\n"
                "  Public Property Get Sum : Sum = total : End Property\n"
                "End Class\n"
                "Function Methods(n)\n"
                "  Dim i, a\n"
                "  Set a = New Acc\n"
                "  For i = 1 To n\n"
                "    a.Add i\n"
                "  Next\n"
                "  Methods = a.Sum\n"
                "End Function\n",
                "Methods");
}
BENCHMARK(BM_ScriptMethodCalls)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_ScriptRedimPreserve(benchmark::State& state) {
  TimeProcedure(state,
                "Function Grow(n)\n"
                "  Dim i, a()\n"
                "  ReDim a(-1)\n"
                "  For i = 0 To n - 1\n"
                "    ReDim Preserve a(i)\n"
                "    a(i) = i\n"
                "  Next\n"
                "  Grow = UBound(a)\n"
                "End Function\n",
                "Grow");
}
BENCHMARK(BM_ScriptRedimPreserve)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The bytes in use: the heap's, the mappings malloc made for large blocks,
// and the index tables the dictionaries map themselves.
size_t BytesInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + corvane::platform::MappedIndexBytes();
}

// Adds n keys ("k1", "k2", ...) with their numbers as items, then looks each
// up once: per key, and the bytes each entry holds while the dictionary is
// full.
void BM_ScriptDictionary(benchmark::State& state) {
  Engine e;
  e.AddCode(
      "Dim d\n"
      "Function Fill(n)\n"
      "  Dim i\n"
      "  Set d = CreateObject(\"Scripting.Dictionary\")\n"
      "  For i = 1 To n\n"
      "    d.Add \"k\" & i, i\n"
      "  Next\n"
      "End Function\n"
      "Function Look(n)\n"
      "  Dim i, t\n"
      "  t = 0\n"
      "  For i = 1 To n\n"
      "    t = t + d(\"k\" & i)\n"
      "  Next\n"
      "  Look = t\n"
      "End Function\n"
      "Sub Drop : Set d = Nothing : End Sub\n");
  Variant n(static_cast<int32_t>(state.range(0)));
  double bytes = 0;
  for (auto _ : state) {
    size_t before = BytesInUse();
    e.Run("Fill", Args(&n, 1));
    bytes = static_cast<double>(BytesInUse() - before) / static_cast<double>(state.range(0));
    benchmark::DoNotOptimize(e.Run("Look", Args(&n, 1)));
    state.PauseTiming();
    e.Run("Drop", Args());
    state.ResumeTiming();
  }
  PerOperation(state, state.range(0));
  state.counters["bytes_per_entry"] = bytes;
}
BENCHMARK(BM_ScriptDictionary)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A script of the shapes include files have: procedures, conditions, loops,
// string building, classes.
std::string ThousandLines() {
  std::string s = "Option Explicit\nDim counter, names(10)\n";
  int lines = 2, n = 0;
  while (lines < 1000) {
    std::string k = std::to_string(n++);
    s += "Function Cell" + k + "(text, cls, span, align)\n"
         "  Dim out\n"
         "  out = \"<td class='\" & cls & \"' colspan='\" & span & \"'\"\n"
         "  If align <> \"\" Then\n"
         "    out = out & \" align='\" & align & \"'\"\n"
         "  ElseIf span > 1 Then\n"
         "    out = out & \" nowrap\"\n"
         "  End If\n"
         "  Select Case cls\n"
         "    Case \"a\", \"b\": counter = counter + 1\n"
         "    Case Else: counter = counter - 1\n"
         "  End Select\n"
         "  Cell" + k + " = out & \">\" & text & \"</td>\" ' the cell\n"
         "End Function\n"
         "Class Item" + k + "\n"
         "  Public Name, Value\n"
         "  Public Property Get Label : Label = Name & \"=\" & Value : End Property\n"
         "End Class\n"
         "Sub Loop" + k + "\n"
         "  Dim i\n"
         "  For i = 0 To 10 Step 2 : names(i) = Cell" + k + "(i, \"a\", 1, \"\") : Next\n"
         "End Sub\n";
    lines += 22;
  }
  return s;
}

void BM_ScriptParse1000Lines(benchmark::State& state) {
  std::string text = ThousandLines();
  for (auto _ : state) {
    Engine e;
    e.AddCode(text);
  }
  state.counters["lines"] = 1000;
}
BENCHMARK(BM_ScriptParse1000Lines)->Unit(benchmark::kMicrosecond);

void BM_ScriptParseOnly1000Lines(benchmark::State& state) {
  std::string text = ThousandLines();
  for (auto _ : state) benchmark::DoNotOptimize(corvane::script::ParseUnit(text));
}
BENCHMARK(BM_ScriptParseOnly1000Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
