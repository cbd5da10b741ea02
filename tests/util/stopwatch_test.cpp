#include "util/stopwatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/variant.h"
#include "platform/platform.h"
#include "support/errors.h"
#include "support/fake_platform.h"

namespace corvane::util {
namespace {

using automation::Call;
using automation::MakeRef;
using automation::Variant;
namespace err = automation::err;

constexpr int32_t kMaxLong = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinLong = std::numeric_limits<int32_t>::min();

using testing::ErrorNumberOf;

class StopWatchTest : public ::testing::Test {
 protected:
  // One measurement from tick `from` to tick `to`.
  void Measure(StopWatch& w, int32_t from, int32_t to) {
    clock_.ticks = from;
    w.StartTime();
    clock_.ticks = to;
    w.StopTime();
  }

  corvane::testing::RecordingPlatform clock_;
  platform::ScopedPlatform installed_{clock_};
};

TEST_F(StopWatchTest, NewWatchReportsZeros) {
  StopWatch w;
  EXPECT_EQ(w.Report(), "Count=0, Last=0, Avg=0, Max=0, Min=0");
  EXPECT_EQ(w.Average(), 0);
  EXPECT_EQ(w.fields(), StopWatch::Fields{});
  EXPECT_EQ(clock_.tick_reads, 0);
}

struct SeriesCase {
  const char* name;
  std::vector<int32_t> durations;
  int32_t count, last, min, max, average;
  std::string report;
};
void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

class StopWatchSeries : public StopWatchTest, public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(StopWatchSeries, Statistics) {
  const SeriesCase& c = GetParam();
  StopWatch w;
  // Starts at varying ticks, so only the differences count.
  int32_t start = 1000;
  for (int32_t d : c.durations) {
    Measure(w, start, start + d);
    start += 777;
  }
  EXPECT_EQ(w.Count(), c.count);
  EXPECT_EQ(w.Last(), c.last);
  EXPECT_EQ(w.Min(), c.min);
  EXPECT_EQ(w.Max(), c.max);
  EXPECT_EQ(w.Average(), c.average);
  EXPECT_EQ(w.Report(), c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, StopWatchSeries,
    ::testing::ValuesIn(std::vector<SeriesCase>{
        SeriesCase{"TenThirtyTwenty", {10, 30, 20}, 3, 20, 10, 30, 20, "Count=3, Last=20, Avg=20, Max=30, Min=10"},
        SeriesCase{"OneAndTwoRoundsUpToEven", {1, 2}, 2, 2, 1, 2, 2, "Count=2, Last=2, Avg=2, Max=2, Min=1"},
        SeriesCase{"TwoAndThreeRoundsDownToEven", {2, 3}, 2, 3, 2, 3, 2, "Count=2, Last=3, Avg=2, Max=3, Min=2"},
        SeriesCase{"ThreeAndFourRoundsUpToEven", {3, 4}, 2, 4, 3, 4, 4, "Count=2, Last=4, Avg=4, Max=4, Min=3"},
        SeriesCase{"TwoThirdsRoundsToNearest", {7, 8, 8}, 3, 8, 7, 8, 8, "Count=3, Last=8, Avg=8, Max=8, Min=7"},
        SeriesCase{"OneThirdRoundsToNearest", {7, 7, 8}, 3, 8, 7, 8, 7, "Count=3, Last=8, Avg=7, Max=8, Min=7"},
        SeriesCase{"FirstMeasurementSetsMinAndMax", {500}, 1, 500, 500, 500, 500,
                   "Count=1, Last=500, Avg=500, Max=500, Min=500"},
        SeriesCase{"Zero", {0, 0}, 2, 0, 0, 0, 0, "Count=2, Last=0, Avg=0, Max=0, Min=0"},
        SeriesCase{"NegativeDurations", {-5, 10}, 2, 10, -5, 10, 2, "Count=2, Last=10, Avg=2, Max=10, Min=-5"},
        SeriesCase{"NegativeHalfToEven", {-2, -3}, 2, -3, -3, -2, -2, "Count=2, Last=-3, Avg=-2, Max=-2, Min=-3"},
        SeriesCase{"NegativeHalfToEvenAway", {-1, -2}, 2, -2, -2, -1, -2, "Count=2, Last=-2, Avg=-2, Max=-1, Min=-2"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(StopWatchTest, TwoStopsAfterOneStartMeasureFromTheSameStart) {
  StopWatch w;
  clock_.ticks = 100;
  w.StartTime();
  clock_.ticks = 150;
  w.StopTime();
  clock_.ticks = 180;
  w.StopTime();
  EXPECT_EQ(w.Report(), "Count=2, Last=80, Avg=65, Max=80, Min=50");
  EXPECT_EQ(w.fields().start, 100);
  EXPECT_EQ(w.fields().total, 130);
}

TEST_F(StopWatchTest, StopWithoutStartMeasuresFromTickZero) {
  StopWatch w;
  clock_.ticks = 42;
  w.StopTime();
  EXPECT_EQ(w.Report(), "Count=1, Last=42, Avg=42, Max=42, Min=42");
}

TEST_F(StopWatchTest, ClockGoingBackwardsGivesANegativeDuration) {
  StopWatch w;
  Measure(w, 1000, 900);
  EXPECT_EQ(w.Report(), "Count=1, Last=-100, Avg=-100, Max=-100, Min=-100");
}

struct StepOneCase {
  const char* name;
  int32_t start, stop;
  bool overflows;
  int32_t duration;  // when it does not
};
void PrintTo(const StepOneCase& c, std::ostream* os) { *os << c.name; }

class StopWatchElapsed : public StopWatchTest, public ::testing::WithParamInterface<StepOneCase> {};

// The difference of two ticks is taken in signed 32 bits: a counter that
// wraps past 2147483647 between start and stop overflows, and the failed
// measurement leaves every field as it was.
TEST_P(StopWatchElapsed, DifferenceOverflowsInTheFirstStep) {
  const StepOneCase& c = GetParam();
  StopWatch w(StopWatch::Fields{0, 2, 0, -10, 10, 10});
  clock_.ticks = c.start;
  w.StartTime();
  StopWatch::Fields before = w.fields();
  clock_.ticks = c.stop;
  if (c.overflows) {
    EXPECT_EQ(ErrorNumberOf([&] { w.StopTime(); }), err::kOverflow);
    EXPECT_EQ(w.fields(), before);
    // The watch still works afterwards.
    Measure(w, 5, 45);
    EXPECT_EQ(w.Report(), "Count=3, Last=40, Avg=13, Max=40, Min=-10");
  } else {
    EXPECT_EQ(ErrorNumberOf([&] { w.StopTime(); }), 0);
    EXPECT_EQ(w.Last(), c.duration);
    EXPECT_EQ(w.Count(), 3);
    EXPECT_EQ(w.fields().total, c.duration);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, StopWatchElapsed,
    ::testing::ValuesIn(std::vector<StepOneCase>{
        StepOneCase{"WrapPastLargestTick", 2147483000, -2147483000, true, 0},
        StepOneCase{"WrapByOne", kMaxLong, kMinLong, true, 0},
        StepOneCase{"NegativeStartToLargePositive", -2, kMaxLong, true, 0},
        StepOneCase{"PositiveStartToMostNegative", 1, kMinLong, true, 0},
        StepOneCase{"LargestPositiveDifference", -1, 2147483646, false, kMaxLong},
        StepOneCase{"MostNegativeDifference", 0, kMinLong, false, kMinLong},
        StepOneCase{"AcrossZero", -500, 500, false, 1000}}),
    [](const auto& test) { return std::string(test.param.name); });

// An overflow in the sum leaves last and count updated, and total, min and
// max as they were (the duration would otherwise be a new minimum).
TEST_F(StopWatchTest, TotalOverflowKeepsLastAndCountOnly) {
  StopWatch w(StopWatch::Fields{0, 3, kMaxLong - 500, 2000, kMaxLong - 3000, 400});
  clock_.ticks = 7;
  w.StartTime();
  clock_.ticks = 1007;
  EXPECT_EQ(ErrorNumberOf([&] { w.StopTime(); }), err::kOverflow);
  EXPECT_EQ(w.fields(), (StopWatch::Fields{7, 4, kMaxLong - 500, 2000, kMaxLong - 3000, 1000}));
  EXPECT_EQ(w.Report(), "Count=4, Last=1000, Avg=536870787, Max=2147480647, Min=2000");
}

// The same below the range (the duration would otherwise be a new maximum).
TEST_F(StopWatchTest, NegativeTotalOverflowKeepsLastAndCountOnly) {
  StopWatch w(StopWatch::Fields{0, 1, kMinLong + 10, kMinLong + 10, kMinLong + 10, kMinLong + 10});
  clock_.ticks = 100;
  w.StartTime();
  clock_.ticks = 89;
  EXPECT_EQ(ErrorNumberOf([&] { w.StopTime(); }), err::kOverflow);
  EXPECT_EQ(w.fields(), (StopWatch::Fields{100, 2, kMinLong + 10, kMinLong + 10, kMinLong + 10, -11}));
}

// A count at the top of the range overflows before the sum is touched; only
// last keeps the new duration.
TEST_F(StopWatchTest, CountOverflowKeepsLastOnly) {
  StopWatch w(StopWatch::Fields{0, kMaxLong, 50, 4, 4, 1});
  clock_.ticks = 10;
  w.StartTime();
  clock_.ticks = 13;
  EXPECT_EQ(ErrorNumberOf([&] { w.StopTime(); }), err::kOverflow);
  EXPECT_EQ(w.fields(), (StopWatch::Fields{10, kMaxLong, 50, 4, 4, 3}));
}

TEST_F(StopWatchTest, LateBoundMembersByNameInAnyCase) {
  auto watch = MakeRef<StopWatch>();
  Variant w(watch);
  EXPECT_EQ(automation::TypeName(w), "StopWatch");
  EXPECT_EQ(StopWatch::Members().Names(),
            (std::vector<std::string>{"Average", "Min", "Max", "Last", "Count", "Report", "StartTime", "StopTime"}));

  EXPECT_EQ(Call(w, "Report"), Variant("Count=0, Last=0, Avg=0, Max=0, Min=0"));
  const int32_t ticks[][2] = {{100, 110}, {200, 230}, {300, 320}};
  for (const auto& t : ticks) {
    clock_.ticks = t[0];
    EXPECT_TRUE(Call(w, "starttime").IsEmpty());
    clock_.ticks = t[1];
    EXPECT_TRUE(Call(w, "STOPTIME").IsEmpty());
  }
  EXPECT_EQ(Call(w, "count"), Variant(int32_t{3}));
  EXPECT_EQ(Call(w, "LAST"), Variant(int32_t{20}));
  EXPECT_EQ(Call(w, "Min"), Variant(int32_t{10}));
  EXPECT_EQ(Call(w, "max"), Variant(int32_t{30}));
  EXPECT_EQ(Call(w, "Average"), Variant(int32_t{20}));
  EXPECT_EQ(Call(w, "report"), Variant("Count=3, Last=20, Avg=20, Max=30, Min=10"));
  EXPECT_EQ(watch->Count(), 3);

  // Errors reach the caller as automation errors.
  EXPECT_EQ(ErrorNumberOf([&] { Call(w, "Reset"); }), err::kMemberNotSupported);
  EXPECT_EQ(ErrorNumberOf([&] { Call(w, "StopTime", int32_t{1}); }), err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] { Call(w, "Count", int32_t{1}); }), err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] { automation::Put(w, "Count", Variant(int32_t{9})); }), err::kWrongArgumentCount);
  EXPECT_EQ(watch->Count(), 3);
  clock_.ticks = kMinLong;
  Call(w, "StartTime");
  clock_.ticks = 1;
  EXPECT_EQ(ErrorNumberOf([&] { Call(w, "StopTime"); }), err::kOverflow);
  EXPECT_EQ(Call(w, "Count"), Variant(int32_t{3}));
}

}  // namespace
}  // namespace corvane::util
