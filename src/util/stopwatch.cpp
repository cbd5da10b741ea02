#include "util/stopwatch.h"

#include <cmath>

#include "automation/error.h"
#include "platform/platform.h"
#include "util/text.h"

namespace corvane::util {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::Variant;

namespace {

// Nearest integer, halves to the even neighbour, whatever the FPU's mode.
double RoundHalfEven(double q) {
  double lower = std::floor(q);
  double frac = q - lower;
  if (frac > 0.5) return lower + 1;
  if (frac < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace

void StopWatch::StartTime() { f_.start = platform::Current().TickCount(); }

void StopWatch::StopTime() {
  int32_t d = CheckedLong(int64_t{platform::Current().TickCount()} - f_.start);
  f_.last = d;
  f_.count = CheckedLong(int64_t{f_.count} + 1);
  f_.total = CheckedLong(int64_t{f_.total} + d);
  if (f_.count == 1) {
    f_.min = d;
    f_.max = d;
  } else {
    if (d < f_.min) f_.min = d;
    if (d > f_.max) f_.max = d;
  }
}

int32_t StopWatch::Average() const {
  if (f_.count == 0) return 0;
  // |total / count| <= |total|, so the rounded quotient stays in range.
  return static_cast<int32_t>(RoundHalfEven(static_cast<double>(f_.total) / f_.count));
}

std::string StopWatch::Report() const {
  return "Count=" + std::to_string(f_.count) + ", Last=" + std::to_string(f_.last) +
         ", Avg=" + std::to_string(Average()) + ", Max=" + std::to_string(f_.max) +
         ", Min=" + std::to_string(f_.min);
}

const automation::MemberTable<StopWatch>& StopWatch::Members() {
  auto get = [](int32_t (StopWatch::*field)() const) {
    return [field](StopWatch& w, Args a) {
      ExpectArgs(a, 0);
      return Variant((w.*field)());
    };
  };
  static const auto table = automation::MemberTable<StopWatch>()
                                .Getter("Average", get(&StopWatch::Average))
                                .Getter("Min", get(&StopWatch::Min))
                                .Getter("Max", get(&StopWatch::Max))
                                .Getter("Last", get(&StopWatch::Last))
                                .Getter("Count", get(&StopWatch::Count))
                                .Getter("Report",
                                        [](StopWatch& w, Args a) {
                                          ExpectArgs(a, 0);
                                          return Variant(w.Report());
                                        })
                                .Method("StartTime",
                                        [](StopWatch& w, Args a) {
                                          ExpectArgs(a, 0);
                                          w.StartTime();
                                          return Variant();
                                        })
                                .Method("StopTime", [](StopWatch& w, Args a) {
                                  ExpectArgs(a, 0);
                                  w.StopTime();
                                  return Variant();
                                });
  return table;
}

}  // namespace corvane::util
