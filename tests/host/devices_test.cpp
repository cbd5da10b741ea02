#include "host/devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation/error.h"

namespace corvane::host {
namespace {

using ::testing::HasSubstr;

TEST(DeviceListTest, ParsesGoodLines) {
  const char* text =
      "\xEF\xBB\xBF# code | dimmable | status | location | name\n"
      "A1 | yes | on | Living Room | Floor Lamp\n"
      "\n"
      "  b12|NO|off|  Hall  |Stair Light  \r\n"
      "C03 | true | dim 40 | | Reading Lamp\n"
      "P99 | 0 | unknown | Yard | Sprinkler\n"
      "   # indented comment\n"
      "D2 | yes | DIM 99 | Den | Lamp";  // no final line break
  DeviceListParse p = ParseDeviceList(text);
  EXPECT_TRUE(p.errors.empty()) << ::testing::PrintToString(p.errors);
  struct Expected {
    const char* house;
    const char* unit;
    bool can_dim;
    int32_t status;
    int32_t level;
    const char* location;
    const char* name;
    int line;
  } expected[] = {
      {"A", "1", true, kStatusOn, 100, "Living Room", "Floor Lamp", 2},
      {"B", "12", false, kStatusOff, 0, "Hall", "Stair Light", 4},
      {"C", "3", true, kStatusDimmed, 40, "", "Reading Lamp", 5},
      {"P", "99", false, kStatusUnknown, 0, "Yard", "Sprinkler", 6},
      {"D", "2", true, kStatusDimmed, 99, "Den", "Lamp", 8},
  };
  ASSERT_EQ(p.devices.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& d = p.devices[i];
    const auto& e = expected[i];
    EXPECT_EQ(d.info.house, e.house) << i;
    EXPECT_EQ(d.info.unit, e.unit) << i;
    EXPECT_EQ(d.info.can_dim, e.can_dim) << i;
    EXPECT_EQ(d.status, e.status) << i;
    EXPECT_EQ(d.level, e.level) << i;
    EXPECT_EQ(d.info.location, e.location) << i;
    EXPECT_EQ(d.info.name, e.name) << i;
    EXPECT_EQ(d.line, e.line) << i;
  }
}

TEST(DeviceListTest, ReportsAndSkipsBadLinesButKeepsTheOthers) {
  struct Case {
    std::string line;
    const char* why;
  } cases[] = {
      {"A1 | yes | on | Kitchen", "expected 5 fields"},
      {"A1 | yes | on | Kitchen | Lamp | extra", "expected 5 fields"},
      {"Q1 | yes | on | Kitchen | Lamp", "no device code"},
      {"A0 | yes | on | Kitchen | Lamp", "no device code"},
      {"A100 | yes | on | Kitchen | Lamp", "no device code"},
      {"A1x | yes | on | Kitchen | Lamp", "no device code"},
      {"5 | yes | on | Kitchen | Lamp", "no device code"},
      {"A1 | maybe | on | Kitchen | Lamp", "dimmable must be yes or no"},
      {"A1 | yes | bright | Kitchen | Lamp", "status must be on, off, dim N or unknown"},
      {"A1 | no | dim 50 | Kitchen | Lamp", "cannot dim"},
      {"A1 | yes | dim | Kitchen | Lamp", "dim needs a level"},
      {"A1 | yes | dim 100 | Kitchen | Lamp", "dim needs a level"},
      {"A1 | yes | on | Kitchen | ", "no name"},
      {"a1 | yes | on | Kitchen | Same address", "already listed on line 1"},
      {"A3 | yes | on | Kitchen | " + std::string(201, 'n'), "the name is longer than 200 bytes"},
      {"A3 | yes | on | " + std::string(201, 'l') + " | Lamp", "the location is longer than 200 bytes"},
      // 67 three-byte letters: 201 bytes in 67 characters.
      {"A3 | yes | on | Kitchen | " + [] {
         std::string s;
         for (int i = 0; i < 67; ++i) s += "\xE2\x82\xAC";
         return s;
       }(),
       "the name is longer than 200 bytes"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("A1 | no | off | Hall | First\n") + c.line + "\nB2 | no | on | Den | Last\n";
    DeviceListParse p = ParseDeviceList(text);
    ASSERT_EQ(p.errors.size(), 1u) << c.line;
    EXPECT_THAT(p.errors[0], HasSubstr("line 2: ")) << c.line;
    EXPECT_THAT(p.errors[0], HasSubstr(c.why)) << c.line;
    ASSERT_EQ(p.devices.size(), 2u) << c.line;
    EXPECT_EQ(p.devices[0].info.name, "First");
    EXPECT_EQ(p.devices[1].info.name, "Last");
  }
}

TEST(DeviceListTest, TakesNamesAndLocationsOfUpTo200Bytes) {
  const std::string location(200, 'l');
  const std::string name(200, 'n');
  DeviceListParse p = ParseDeviceList("A1 | no | off | " + location + " | " + name + "\n");
  EXPECT_TRUE(p.errors.empty()) << ::testing::PrintToString(p.errors);
  ASSERT_EQ(p.devices.size(), 1u);
  EXPECT_EQ(p.devices[0].info.location, location);
  EXPECT_EQ(p.devices[0].info.name, name);
}

// A list of thousands of bad lines describes the first ten and counts all.
TEST(DeviceListTest, DescribesTheFirstTenBadLinesAndCountsThemAll) {
  std::string text = "A1 | no | off | Hall | Lamp\n";
  for (int i = 0; i < 3000; ++i) text += i % 2 ? "A1 | no | off | Hall | Again\n" : "garbage\n";
  text += "B2 | no | on | Den | Last\n";
  DeviceListParse p = ParseDeviceList(text);
  EXPECT_EQ(p.bad_lines, 3000u);
  ASSERT_EQ(p.errors.size(), 10u);
  EXPECT_THAT(p.errors[0], HasSubstr("line 2: expected 5 fields"));
  EXPECT_THAT(p.errors[9], HasSubstr("line 11: A1 is already listed on line 1"));
  ASSERT_EQ(p.devices.size(), 2u);
  EXPECT_EQ(p.devices[1].line, 3002);
}

TEST(X10Test, AddressesAreHouseLetterAndUnitNumber) {
  struct Case {
    const char* code;
    std::optional<X10Address> expected;
  } cases[] = {
      {"A5", X10Address{"A", 5}},  {"a05", X10Address{"A", 5}}, {"P16", X10Address{"P", 16}},
      {"B99", X10Address{"B", 99}}, {"A", std::nullopt},         {"", std::nullopt},
      {"Q1", std::nullopt},         {"A0", std::nullopt},        {"A100", std::nullopt},
      {"A 5", std::nullopt},        {"A5:Lamp", std::nullopt},   {"'5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAddress(c.code), c.expected) << c.code;
}

TEST(X10Test, CommandsSetStatusAndLevel) {
  struct Case {
    const char* command;
    std::optional<int32_t> level;
    bool can_dim;
    DeviceState expected;
  } cases[] = {
      {"on", std::nullopt, false, {kStatusOn, 100}},
      {"ON", 0, true, {kStatusOn, 100}},  // the level of on and off does not matter
      {"off", 100, true, {kStatusOff, 0}},
      {" Off ", std::nullopt, false, {kStatusOff, 0}},
      {"dim", 50, true, {kStatusDimmed, 50}},
      {"Dim", 1, true, {kStatusDimmed, 1}},
      {"dim", 99, true, {kStatusDimmed, 99}},
      {"dim", 100, true, {kStatusOn, 100}},
      {"dim", 250, true, {kStatusOn, 100}},
      {"dim", 0, true, {kStatusOff, 0}},
      {"dim", -5, true, {kStatusOff, 0}},
      {"dim", 50, false, {kStatusOn, 100}},  // a module that cannot dim just switches on
      {"dim", 0, false, {kStatusOff, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyX10Command(c.command, c.level, c.can_dim), c.expected)
        << c.command << " " << c.level.value_or(-1) << " " << c.can_dim;
  }
  for (const char* bad : {"toggle", "", "bright"}) {
    try {
      ApplyX10Command(bad, 50, true);
      ADD_FAILURE() << bad;
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), automation::err::kInvalidProcedureCall);
    }
  }
  EXPECT_THROW(ApplyX10Command("dim", std::nullopt, true), automation::Error);
}

std::vector<DeviceListEntry> Parse(const char* text) { return ParseDeviceList(text).devices; }

TEST(DeviceStoreTest, StatesSurviveAReloadForDevicesThatStay) {
  DeviceStore store;
  ReloadSummary first = store.Replace(Parse("A1|yes|off|Hall|Lamp\nA2|no|off|Hall|Fan\nA3|no|on|Hall|Radio\n"));
  EXPECT_EQ(first.added, 3);
  store.Switch("A1", "dim", 30, true);
  store.Switch("A2", "on", 0, true);

  // A2 renamed, A3 removed, A4 added; the starting states in the list do not
  // override what happened since.
  ReloadSummary s = store.Replace(Parse("A4|no|on|Hall|New\nA2|no|off|Hall|Ceiling Fan\nA1|yes|on|Hall|Lamp\n"));
  EXPECT_EQ(s.added, 1);
  EXPECT_EQ(s.removed, 1);
  EXPECT_EQ(s.changed, 1);
  EXPECT_EQ(store.Status("A1"), kStatusDimmed);
  EXPECT_EQ(store.Status("A2"), kStatusOn);
  EXPECT_EQ(store.Status("A3"), kStatusUnknown);
  EXPECT_EQ(store.Status("A4"), kStatusOn);
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.At(0)->Code(), "A4");  // the list's order
  EXPECT_EQ(store.At(1)->name, "Ceiling Fan");
  EXPECT_EQ(store.At(3), nullptr);
  auto views = store.Views();
  EXPECT_EQ(views[2].level, 30);

  ReloadSummary same = store.Replace(Parse("A4|no|off|Hall|New\nA2|no|off|Hall|Ceiling Fan\nA1|yes|on|Hall|Lamp\n"));
  EXPECT_FALSE(same.Any());  // only a starting state differs
}

TEST(DeviceStoreTest, SwitchingFindsDevicesByAddress) {
  DeviceStore store;
  store.Replace(Parse("B12|yes|off|Hall|Stair Light\n"));
  SwitchResult r = store.Switch("b012", "dim", 50, true);
  EXPECT_TRUE(r.has_device);
  EXPECT_EQ(r.house, "B");
  EXPECT_EQ(r.unit, "12");  // the device's own unit text, not the one asked for
  EXPECT_EQ(r.status, kStatusDimmed);
  EXPECT_EQ(store.Status("B12"), kStatusDimmed);

  EXPECT_THROW(store.Switch("C3", "on", 100, true), automation::Error);
  SwitchResult loose = store.Switch("C3", "on", 100, false);
  EXPECT_FALSE(loose.has_device);
  EXPECT_EQ(loose.house + loose.unit, "C3");
  EXPECT_EQ(loose.status, kStatusOn);
  EXPECT_EQ(store.Status("C3"), kStatusUnknown);  // nothing is kept for an unlisted address

  EXPECT_THROW(store.Switch("x9z", "on", 100, false), automation::Error);
  EXPECT_THROW(store.Switch("B12", "blink", 100, false), automation::Error);
  EXPECT_EQ(store.Status("B12"), kStatusDimmed);  // a refused command changes nothing
  EXPECT_EQ(store.Status("nonsense"), kStatusUnknown);
}

}  // namespace
}  // namespace corvane::host
