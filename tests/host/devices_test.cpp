/*
 * Checks the path a device takes from text to a remembered state. ParseDeviceList turns a
 * pipe-separated list into entries and error messages, ParseAddress and ApplyX10Command settle
 * what a code and a command mean, and DeviceStore holds the listed devices with their current
 * states. The store tests feed parsed entries to Replace, change states through Switch and read
 * them back through Status, Views and At. Because Replace can be called again on a filled store,
 * much of the checking is about which state wins: the list's starting state, one kept from
 * earlier, or the latest switch.
 */
#include "host/devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation/error.h"

namespace corvane::host {
namespace {

using ::testing::HasSubstr;

TEST(DeviceListTest, ParsesGoodLines) {
  // The byte order mark sits directly before the # of the first line, so it has to be dropped
  // before the comment test or that line would count as a bad device. The other lines mix letter
  // case, padding, a \r\n ending, a blank line and a last line without a line break.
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
    // House and unit are compared in normal form: "b12" gives "B" and "12", and "C03" loses its
    // leading zero and gives "C" and "3".
    const char* house;
    const char* unit;
    bool can_dim;
    int32_t status;
    // The level follows from the status: on is 100, off and unknown are 0, and "dim 40" is 40.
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
  // Stops the test on a wrong count, since the loop below indexes p.devices by the length of
  // expected.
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

// Each case is placed between two good lines, so a bad line must cost exactly one message and must
// not disturb its neighbours.
TEST(DeviceListTest, ReportsAndSkipsBadLinesButKeepsTheOthers) {
  struct Case {
    std::string line;
    // Part of the message, not all of it, so the rest of the wording may change without breaking
    // the case.
    const char* why;
  } cases[] = {
      {"A1 | yes | on | Kitchen", "expected 5 to 7 fields"},
      {"A1 | yes | on | Kitchen | Lamp | module | rf | extra", "expected 5 to 7 fields"},
      {"A1 | yes | on | Kitchen | Lamp | extra", "type must be module, motion, door or remote"},
      {"A1 | yes | on | Kitchen | Motion | motion", "a motion cannot dim"},
      {"A1 | no | on | Kitchen | Lamp | | xdim", "for a device that can dim"},
      {"A1 | no | on | Kitchen | Lamp | | dimsteps=16", "for a device that can dim"},
      {"A1 | yes | on | Kitchen | Lamp | | dimsteps=32", "dimsteps must be a number from 1 to 31"},
      {"A1 | yes | on | Kitchen | Lamp | | dimsteps=", "dimsteps must be a number from 1 to 31"},
      {"A1 | yes | on | Kitchen | Lamp | | rf xdim", "xdim cannot be sent by radio"},
      {"A1 | no | on | Kitchen | Lamp | | off=30", "off= is for a motion or door sensor"},
      {"A1 | no | on | Hall | Motion | motion | off=0", "off= must be a number of seconds from 1 to 86400"},
      {"A1 | no | on | Hall | Motion | motion | off=86401", "off= must be a number of seconds from 1 to 86400"},
      {"A1 | no | on | Hall | Door | door | sec=9B:26", "sec= needs a security address"},
      {"A1 | no | on | Hall | Door | remote | sec=9B:26:80", "sec= is for a motion or door sensor"},
      {"A1 | no | on | Hall | Lamp | | blink", "unknown option \"blink\""},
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
    // A second message for the same line would fail here, so parsing a line has to end at its
    // first fault.
    ASSERT_EQ(p.errors.size(), 1u) << c.line;
    EXPECT_THAT(p.errors[0], HasSubstr("line 2: ")) << c.line;
    EXPECT_THAT(p.errors[0], HasSubstr(c.why)) << c.line;
    ASSERT_EQ(p.devices.size(), 2u) << c.line;
    EXPECT_EQ(p.devices[0].info.name, "First");
    EXPECT_EQ(p.devices[1].info.name, "Last");
  }
}

// Types and options in the sixth and seventh fields; lists of five fields (as
// stored before these existed) read as modules with the defaults.
TEST(DeviceListTest, ReadsTypesAndOptions) {
  // An empty sixth field means module, as for A2. Types and options ignore letter case, and
  // options may be separated by commas, spaces or both, as in "pl, xdim dimsteps=16".
  DeviceListParse p = ParseDeviceList(
      "A1 | yes | on  | Hall | Old Lamp\n"
      "A2 | no  | off | Hall | Fan      |        | RF\n"
      "A3 | yes | off | Hall | Lamp     | Module | pl, xdim dimsteps=16\n"
      "B1 | no  | off | Hall | Motion   | motion | off=90\n"
      "B2 | no  | unknown | Hall | Door | door   | sec=9b:26:80 off=5\n"
      "B3 | no  | off | Den  | Button   | remote |\n"
      "B4 | no  | off | Den  | Eye      | MOTION | sec=0x3c\n");
  ASSERT_TRUE(p.errors.empty()) << ::testing::PrintToString(p.errors);
  ASSERT_EQ(p.devices.size(), 7u);
  struct Expected {
    DeviceKind kind;
    DeviceMedium medium;
    DeviceDim dim;
    // Zero in dim_steps or off_after means the option was not given. It cannot be confused with an
    // entered value, because the parser refuses dimsteps outside 1 to 31 and off outside 1 to
    // 86400.
    int dim_steps;
    int off_after;
    // Kept as text with the hex digits in upper case: "9b:26:80" becomes "9B:26:80", while the x
    // of "0x3c" stays small and gives "0x3C".
    const char* security;
  } expected[] = {
      {DeviceKind::kModule, DeviceMedium::kDefault, DeviceDim::kDefault, 0, 0, ""},
      {DeviceKind::kModule, DeviceMedium::kRadio, DeviceDim::kDefault, 0, 0, ""},
      {DeviceKind::kModule, DeviceMedium::kPowerLine, DeviceDim::kExtended, 16, 0, ""},
      {DeviceKind::kMotion, DeviceMedium::kDefault, DeviceDim::kDefault, 0, 90, ""},
      {DeviceKind::kDoor, DeviceMedium::kDefault, DeviceDim::kDefault, 0, 5, "9B:26:80"},
      {DeviceKind::kRemote, DeviceMedium::kDefault, DeviceDim::kDefault, 0, 0, ""},
      {DeviceKind::kMotion, DeviceMedium::kDefault, DeviceDim::kDefault, 0, 0, "0x3C"},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const DeviceInfo& d = p.devices[i].info;
    EXPECT_EQ(d.kind, expected[i].kind) << i;
    EXPECT_EQ(d.medium, expected[i].medium) << i;
    EXPECT_EQ(d.dim, expected[i].dim) << i;
    EXPECT_EQ(d.dim_steps, expected[i].dim_steps) << i;
    EXPECT_EQ(d.off_after, expected[i].off_after) << i;
    EXPECT_EQ(d.security, expected[i].security) << i;
    // Motion sensors, door sensors and remotes report; modules do not.
    EXPECT_EQ(d.Reports(), expected[i].kind != DeviceKind::kModule) << i;
  }
}

// The accepted side of the length limit; the 201-byte cases among the bad lines cover the refused
// side.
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
  EXPECT_THAT(p.errors[0], HasSubstr("line 2: expected 5 to 7 fields"));
  EXPECT_THAT(p.errors[9], HasSubstr("line 11: A1 is already listed on line 1"));
  ASSERT_EQ(p.devices.size(), 2u);
  EXPECT_EQ(p.devices[1].line, 3002);
}

// The letter runs from A to P in either case and the unit from 1 to 99, with a leading zero
// allowed. The whole string must be the address: an inner space or trailing text, as in "A5:Lamp",
// yields nullopt.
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

// For a device that can dim, levels 1 to 99 give dimmed, 100 and above give on at 100, and 0 and
// below give off. Without dimming, 50 becomes on at 100 but 0 is still off. Command words ignore
// case and surrounding spaces.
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
    // The -1 merely stands for "no level" in the failure message; the call itself receives the
    // empty optional.
    EXPECT_EQ(ApplyX10Command(c.command, c.level, c.can_dim), c.expected)
        << c.command << " " << c.level.value_or(-1) << " " << c.can_dim;
  }
  for (const char* bad : {"toggle", "", "bright"}) {
    // A try block is used because the error number is checked too, which EXPECT_THROW alone would
    // not do.
    try {
      ApplyX10Command(bad, 50, true);
      ADD_FAILURE() << bad;
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), automation::err::kInvalidProcedureCall);
    }
  }
  // On and off work without a level, but dim has nothing to set and throws.
  EXPECT_THROW(ApplyX10Command("dim", std::nullopt, true), automation::Error);
}

// Drops the parser's errors, so a mistyped line in a store test shows up as a missing device, not
// as a parse failure.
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
  // Only A2 counts, for its new name. A1 has a different starting state and A1 and A2 have swapped
  // places, but neither is a change.
  EXPECT_EQ(s.changed, 1);
  EXPECT_EQ(store.Status("A1"), kStatusDimmed);
  EXPECT_EQ(store.Status("A2"), kStatusOn);
  // A removed device loses its state, and asking for an address that is not listed gives unknown
  // rather than an error.
  EXPECT_EQ(store.Status("A3"), kStatusUnknown);
  EXPECT_EQ(store.Status("A4"), kStatusOn);
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.At(0)->Code(), "A4");  // the list's order
  EXPECT_EQ(store.At(1)->name, "Ceiling Fan");
  // With three devices the valid indexes are 0 to 2; one past the end returns null, so callers can
  // test for it.
  EXPECT_EQ(store.At(3), nullptr);
  auto views = store.Views();
  EXPECT_EQ(views[2].level, 30);

  ReloadSummary same = store.Replace(Parse("A4|no|off|Hall|New\nA2|no|off|Hall|Ceiling Fan\nA1|yes|on|Hall|Lamp\n"));
  EXPECT_FALSE(same.Any());  // only a starting state differs
}

// States kept from before a restart: a device new to the store starts from
// its kept state (once), marked assumed when asked; a switch confirms it.
TEST(DeviceStoreTest, StartsFromKeptStates) {
  KeptStates kept = ParseKeptStates(
      "A1 dim 50\nA2 on\nA3 off\n a4  DIM 20 \nA5 unknown\nA6 dim 120\ngarbage\nZ1 on\nA7 dim 30\n");
  // Codes and words are normalised, so " a4  DIM 20 " is kept as A4 at 20. Lines that give no
  // usable state are dropped silently: unknown, a level of 120, plain garbage and the house letter
  // Z. Here 120 is not turned into on, unlike in ApplyX10Command.
  EXPECT_EQ(kept, (KeptStates{{"A1", {kStatusDimmed, 50}},
                              {"A2", {kStatusOn, 100}},
                              {"A3", {kStatusOff, 0}},
                              {"A4", {kStatusDimmed, 20}},
                              {"A7", {kStatusDimmed, 30}}}));
  DeviceStore store;
  // Has to come before Replace, which is where newly listed devices pick up their kept states. The
  // true asks for those states to be marked assumed.
  store.Keep(kept, true);
  store.Replace(Parse("A1|yes|off|Hall|Lamp\nA2|no|unknown|Hall|Fan\nA7|no|off|Hall|No longer dims\nA9|no|on|Hall|New\n"));
  auto views = store.Views();
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[0].status, kStatusDimmed);
  EXPECT_EQ(views[0].level, 50);
  EXPECT_TRUE(views[0].assumed);
  EXPECT_EQ(views[1].status, kStatusOn);
  EXPECT_EQ(views[2].status, kStatusOn) << "a dim level kept for a device that can no longer dim is on";
  EXPECT_EQ(views[3].status, kStatusOn);
  EXPECT_FALSE(views[3].assumed) << "nothing was kept for A9";
  store.Switch("A1", "off", 0, true);
  EXPECT_FALSE(store.Views()[0].assumed);
  // The text follows the list's order and the one-state-per-line form that ParseKeptStates reads.
  // A7 is written as on, its state after conversion, not as the dim 30 it was kept with.
  EXPECT_EQ(KeptStatesText(store.Views()), "A1 off\nA2 on\nA7 on\nA9 on\n");

  // Each kept state is used once: a device removed and listed again starts
  // from the list.
  store.Replace(Parse("A9|no|on|Hall|New\n"));
  // A2 was kept as on, but that was used up by the first Replace and the device then left the
  // list, so it now starts as off.
  store.Replace(Parse("A2|no|off|Hall|Fan\n"));
  EXPECT_EQ(store.Status("A2"), kStatusOff);
}

TEST(DeviceStoreTest, SwitchingFindsDevicesByAddress) {
  DeviceStore store;
  store.Replace(Parse("B12|yes|off|Hall|Stair Light\n"));
  // "b012" and the listed "B12" are the same address once parsed, so the lookup must not compare
  // raw text.
  SwitchResult r = store.Switch("b012", "dim", 50, true);
  EXPECT_TRUE(r.has_device);
  EXPECT_EQ(r.house, "B");
  EXPECT_EQ(r.unit, "12");  // the device's own unit text, not the one asked for
  EXPECT_EQ(r.status, kStatusDimmed);
  EXPECT_EQ(store.Status("B12"), kStatusDimmed);

  // The last argument decides about unlisted addresses: true refuses them with an error, false
  // lets the command through and returns its result without a device.
  EXPECT_THROW(store.Switch("C3", "on", 100, true), automation::Error);
  SwitchResult loose = store.Switch("C3", "on", 100, false);
  EXPECT_FALSE(loose.has_device);
  EXPECT_EQ(loose.house + loose.unit, "C3");
  EXPECT_EQ(loose.status, kStatusOn);
  EXPECT_EQ(store.Status("C3"), kStatusUnknown);  // nothing is kept for an unlisted address

  // Passing false excuses an unlisted address only; a malformed code or an unknown command still
  // throws.
  EXPECT_THROW(store.Switch("x9z", "on", 100, false), automation::Error);
  EXPECT_THROW(store.Switch("B12", "blink", 100, false), automation::Error);
  EXPECT_EQ(store.Status("B12"), kStatusDimmed);  // a refused command changes nothing
  // Unlike Switch, Status does not throw on a malformed code but answers unknown.
  EXPECT_EQ(store.Status("nonsense"), kStatusUnknown);
}

}  // namespace
}  // namespace corvane::host
