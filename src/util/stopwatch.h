// Timing of repeated operations: bracket each one with StartTime and
// StopTime, then read the count and the last, shortest, longest and average
// duration in milliseconds, or a one-line report of all five.
//
// Published to hosts as the late-bound class "StopWatch".
#pragma once

#include <cstdint>
#include <string>

#include "automation/dispatch.h"

namespace corvane::util {

class StopWatch : public automation::Dispatchable<StopWatch> {
 public:
  // The watch's counters, all 32-bit signed, all 0 for a new watch.
  struct Fields {
    int32_t start = 0;  // tick count of the last StartTime
    int32_t count = 0;  // completed measurements
    int32_t total = 0;  // sum of the durations
    int32_t min = 0;
    int32_t max = 0;
    int32_t last = 0;
    friend bool operator==(const Fields&, const Fields&) = default;
  };

  StopWatch() = default;
  // A watch that continues from saved counters.
  explicit StopWatch(const Fields& fields) : f_(fields) {}

  void StartTime();
  // Records the time since the last StartTime (since tick 0 without one).
  // A step that leaves the 32-bit range raises Overflow (6); the steps before
  // it keep their effect, the later ones do not run.
  void StopTime();

  // total / count rounded to the nearest integer, halves to even; 0 before
  // the first measurement.
  int32_t Average() const;
  int32_t Min() const { return f_.min; }
  int32_t Max() const { return f_.max; }
  int32_t Last() const { return f_.last; }
  int32_t Count() const { return f_.count; }
  // "Count=3, Last=20, Avg=20, Max=30, Min=10"
  std::string Report() const;

  const Fields& fields() const { return f_; }

  // Late-bound members, in the order of the class's dispatch interface.
  static const automation::MemberTable<StopWatch>& Members();
  std::string TypeName() const override { return "StopWatch"; }

 private:
  Fields f_;
};

}  // namespace corvane::util
