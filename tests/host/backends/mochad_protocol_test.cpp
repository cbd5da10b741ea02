// The daemon's line forms, the address rule per house, the refused codes and
// the lines a switch becomes.
#include "host/backends/mochad_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::host::backends {
namespace {

// An event in one line of text: "Rx PL A 1,2 Dim 5".
std::string Show(const X10Event& e) {
  std::string units;
  for (int u : e.units) units += (units.empty() ? "" : ",") + std::to_string(u);
  std::string out = std::string(e.transmitted ? "Tx" : "Rx") + (e.radio ? " RF " : " PL ") + e.house;
  if (!units.empty()) out += " " + units;
  out += " " + std::string(FunctionName(e.function));
  if (e.function == X10Function::kDim || e.function == X10Function::kBright) out += " " + std::to_string(e.steps);
  return out;
}

// One decoder input and what should come of it. The name becomes part of the test name, so it may
// hold letters and digits but no blanks, and no two cases may share one.
struct DecodeCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failed case;
// without it the struct would appear as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// The lines of a case go through one decoder in order, because an address is kept from one line to
// the next. Lines that yield no event add nothing, so an empty expectation means that the decoder
// stayed silent.
TEST_P(DecodeTest, Events) {
  const DecodeCase& c = GetParam();
  MochadDecoder decoder;
  std::vector<std::string> events;
  for (const auto& line : c.lines)
    if (auto e = decoder.Line(line)) events.push_back(Show(*e));
  EXPECT_EQ(events, c.events);
}

// Addresses are kept per house, and apart for power line and radio. They add up until a function
// comes; the list then stays for repeats, and the next address starts a new one, so A1, On, A2,
// Off gives 1 On and 2 Off. A radio dim has no amount and counts as 2 steps, and it is dropped
// while no radio unit has been heard. An amount over 31 is cut to 31.
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeTest,
    ::testing::ValuesIn(std::vector<DecodeCase>{
        DecodeCase{"AddressThenFunction",
                   {"03/11 22:08:01 Rx PL HouseUnit: D1", "03/11 22:08:01 Rx PL House: D Func: On"},
                   {"Rx PL D 1 On"}},
        DecodeCase{"SeveralAddressesOneFunction",
                   {"01/02 10:00:00 Rx PL HouseUnit: A1", "01/02 10:00:00 Rx PL HouseUnit: A3",
                    "01/02 10:00:01 Rx PL House: A Func: Off"},
                   {"Rx PL A 1,3 Off"}},
        DecodeCase{"FunctionRepeatsForTheSameUnits",
                   {"Rx PL HouseUnit: B2", "Rx PL House: B Func: Dim(5)", "Rx PL House: B Func: Dim(5)"},
                   {"Rx PL B 2 Dim 5", "Rx PL B 2 Dim 5"}},
        DecodeCase{"AddressAfterFunctionStartsANewList",
                   {"Rx PL HouseUnit: A1", "Rx PL House: A Func: On", "Rx PL HouseUnit: A2",
                    "Rx PL House: A Func: Off"},
                   {"Rx PL A 1 On", "Rx PL A 2 Off"}},
        DecodeCase{"HousesKeepTheirOwnAddresses",
                   {"Rx PL HouseUnit: A1", "Rx PL HouseUnit: C7", "Rx PL House: C Func: On",
                    "Rx PL House: A Func: Off"},
                   {"Rx PL C 7 On", "Rx PL A 1 Off"}},
        DecodeCase{"TransmittedLinesShareThePowerLine",
                   {"Tx PL HouseUnit: A4", "Rx PL House: A Func: Bright(12)"}, {"Rx PL A 4 Bright 12"}},
        DecodeCase{"FunctionWithoutAddressReachesNobody", {"Rx PL House: E Func: On"}, {}},
        DecodeCase{"HouseWideFunctionsNeedNoAddress",
                   {"Rx PL House: F Func: All units off", "Rx PL House: F Func: All lights on",
                    "Rx PL House: F Func: All lights off"},
                   {"Rx PL F All units off", "Rx PL F All lights on", "Rx PL F All lights off"}},
        DecodeCase{"RadioOneLineForm",
                   {"05/30 19:01:02 Rx RF HouseUnit: A1 Func: On", "Rx RF HouseUnit: P16 Func: Off"},
                   {"Rx RF A 1 On", "Rx RF P 16 Off"}},
        DecodeCase{"RadioDimGoesToTheLastRadioUnit",
                   {"Rx RF House: B Func: Dim", "Rx RF HouseUnit: B3 Func: On", "Rx RF House: B Func: Dim",
                    "Rx RF House: B Func: Bright"},
                   {"Rx RF B 3 On", "Rx RF B 3 Dim 2", "Rx RF B 3 Bright 2"}},
        DecodeCase{"RadioLeavesPowerLineAddressesAlone",
                   {"Rx PL HouseUnit: A1", "Rx RF HouseUnit: A2 Func: On", "Rx PL House: A Func: On"},
                   {"Rx RF A 2 On", "Rx PL A 1 On"}},
        DecodeCase{"LetterCaseAndBlanksDoNotMatter",
                   {"  rx  pl  houseunit:  a2 ", "RX PL HOUSE: a FUNC: ALL UNITS OFF", "rx pl house: A func: on"},
                   {"Rx PL A All units off", "Rx PL A 2 On"}},
        DecodeCase{"StepsAboveTheRangeAreTheWholeRange",
                   {"Rx PL HouseUnit: A1", "Rx PL House: A Func: Dim(200)"}, {"Rx PL A 1 Dim 31"}},
        DecodeCase{"OtherLinesAreNoEvents",
                   {"Rx RFSEC Addr: 0x80 Func: Arm_KR10A", "Raw data received: 5A 02 00 E6",
                    "Rx PL HouseUnit: A17", "Rx PL HouseUnit: A0", "Rx PL HouseUnit: Q1", "Rx PL HouseUnit: A",
                    "Rx PL House: A Func: Hail", "Rx PL House: A Func: Dim(x)", "Rx PL House: AB Func: On",
                    "Rx PL HouseUnit: A1 Func: On", "Rx XX HouseUnit: A1", "Rx PL", "", "House: A Func: On"},
                   {}},
        DecodeCase{"BrokenLinesLeaveTheAddressList",
                   {"Rx PL HouseUnit: A5", "Rx PL HouseUnit: A99", "Rx PL House: A Func: On"}, {"Rx PL A 5 On"}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.name); });

// Reset has two memories to clear: the addresses waiting on the power line and the last radio
// unit. Without it the last two lines would act on A1 and B1.
TEST(DecodeReset, ForgetsHalfSeenCommands) {
  MochadDecoder decoder;
  EXPECT_FALSE(decoder.Line("Rx PL HouseUnit: A1"));
  EXPECT_TRUE(decoder.Line("Rx RF HouseUnit: B1 Func: On").has_value());
  decoder.Reset();
  EXPECT_FALSE(decoder.Line("Rx PL House: A Func: On"));
  EXPECT_FALSE(decoder.Line("Rx RF House: B Func: Dim"));
}

struct AddressCase {
  const char* code;
  const char* sent;  // the address that goes out; empty: refused
  const char* why;   // part of the reason
};

// A code is a house letter from A to P and a unit from 1 to 16, with nothing after it. Letter case
// and leading zeros are evened out, so A016 goes out as A16. Up to three digits are read as a
// number, which is why C100 is out of range while A1000 counts as no unit number. Refusing
// trailing text also keeps a second command after a semicolon out of the line.
TEST(CheckModuleAddress, RefusesWhatTheDaemonWouldTakeForAHouse) {
  const AddressCase cases[] = {
      {"A1", "A1", ""},
      {"a1", "A1", ""},
      {"P16", "P16", ""},
      {"B07", "B7", ""},
      {"A016", "A16", ""},
      {"A0", "", "unit 0"},
      {"A00", "", "unit 0"},
      {"A17", "", "from 1 to 16"},
      {"A99", "", "from 1 to 16"},
      {"C100", "", "from 1 to 16"},
      {"A", "", "whole house"},
      {"", "", "no device code"},
      {"Q1", "", "house code"},
      {"'1", "", "house code"},
      {"A-1", "", "no unit number"},
      {"A1 ", "", "no unit number"},
      {"A1;pl A2 on", "", "no unit number"},
      {"A1000", "", "no unit number"},
  };
  for (const auto& c : cases) {
    AddressCheck check = CheckModuleAddress(c.code);
    // An empty string starts with the terminating zero, which sends the case to the refusal
    // branch.
    if (*c.sent) {
      // ASSERT and not EXPECT, as the next line dereferences the address.
      ASSERT_TRUE(check.address) << c.code << ": " << check.why;
      EXPECT_EQ(check.address->Code(), c.sent) << c.code;
    } else {
      EXPECT_FALSE(check.address) << c.code;
      EXPECT_NE(check.why.find(c.why), std::string::npos) << c.code << ": " << check.why;
    }
  }
}

struct LinesCase {
  const char* name;
  ModuleState before;
  ModuleState after;
  ModuleRoute route;
  std::vector<std::string> lines;
};

// Steps are the difference in percent times the range, rounded: 80 to 20 is 60 * 31 / 100 = 18.6,
// so 19. On counts as 100, and from off or unknown an on line comes first to give a known start. A
// change too small for a step still sends one: 50 to 51 is 0.31. An extended dim names the target
// itself on a scale up to 63, so 50 percent is 31.5, sent as 32, with no on before it.
TEST(CommandLines, DimMapping) {
  using S = ModuleState;
  const ModuleRoute steps;
  const ModuleRoute extended{false, DimMethod::kExtended, kDimSteps};
  const ModuleRoute radio{true, DimMethod::kSteps, kDimSteps};
  // An extended dim does not go out by radio, so this route has to fall back to presses.
  const ModuleRoute radio_xdim{true, DimMethod::kExtended, kDimSteps};
  // Over 16 steps, 50 percent is 8 steps and 99 percent is 15.84, sent as 16.
  const ModuleRoute short_range{false, DimMethod::kSteps, 16};
  // By radio the steps are worked out first and then halved, rounding up: 100 to 80 is 6.2, so 6
  // steps and 3 presses, and 100 to 90 is 3.1, so 3 steps and 2 presses. Going from off to half
  // takes 16 steps, hence one on and 8 dims.
  const LinesCase cases[] = {
      {"on", S::Off(), S::On(), steps, {"pl C3 on\n"}},
      {"off", S::On(), S::Off(), steps, {"pl C3 off\n"}},
      {"on from unknown", S::Unknown(), S::On(), steps, {"pl C3 on\n"}},
      {"off from dimmed", S::Dimmed(40), S::Off(), extended, {"pl C3 off\n"}},
      {"half from on", S::On(), S::Dimmed(50), steps, {"pl C3 dim 16\n"}},
      {"half from off", S::Off(), S::Dimmed(50), steps, {"pl C3 on\n", "pl C3 dim 16\n"}},
      {"low from unknown", S::Unknown(), S::Dimmed(10), steps, {"pl C3 on\n", "pl C3 dim 28\n"}},
      {"down from dimmed", S::Dimmed(80), S::Dimmed(20), steps, {"pl C3 dim 19\n"}},
      {"up from dimmed", S::Dimmed(20), S::Dimmed(80), steps, {"pl C3 bright 19\n"}},
      {"a little up is a step", S::Dimmed(50), S::Dimmed(51), steps, {"pl C3 bright 1\n"}},
      {"the same level sends nothing", S::Dimmed(50), S::Dimmed(50), steps, {}},
      {"nearly off", S::On(), S::Dimmed(1), steps, {"pl C3 dim 31\n"}},
      {"xdim half", S::Off(), S::Dimmed(50), extended, {"pl C3 xdim 32\n"}},
      {"xdim low", S::On(), S::Dimmed(1), extended, {"pl C3 xdim 1\n"}},
      {"xdim high", S::Dimmed(3), S::Dimmed(99), extended, {"pl C3 xdim 62\n"}},
      {"unknown after sends nothing", S::On(), S::Unknown(), steps, {}},
      // A module of 16 steps: half of its range is 8 of them.
      {"half of a short range", S::On(), S::Dimmed(50), short_range, {"pl C3 dim 8\n"}},
      {"nearly off, short range", S::On(), S::Dimmed(1), short_range, {"pl C3 dim 16\n"}},
      // By radio: "rf", and a dim is presses of 2 steps each, with no amount.
      {"rf on", S::Off(), S::On(), radio, {"rf C3 on\n"}},
      {"rf off", S::On(), S::Off(), radio, {"rf C3 off\n"}},
      {"rf down", S::On(), S::Dimmed(80), radio, {"rf C3 dim\n", "rf C3 dim\n", "rf C3 dim\n"}},
      {"rf up a little is one press", S::Dimmed(50), S::Dimmed(52), radio, {"rf C3 bright\n"}},
      {"rf half from off", S::Off(), S::Dimmed(50), radio,
       {"rf C3 on\n", "rf C3 dim\n", "rf C3 dim\n", "rf C3 dim\n", "rf C3 dim\n", "rf C3 dim\n", "rf C3 dim\n",
        "rf C3 dim\n", "rf C3 dim\n"}},
      {"no xdim by radio: steps", S::On(), S::Dimmed(90), radio_xdim, {"rf C3 dim\n", "rf C3 dim\n"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const auto& l : CommandLines({'C', 3}, c.before, c.after, c.route)) lines.push_back(l.text);
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// These functions address a whole house, so a single-unit function such as on has no such line,
// and a letter after P is refused. Both come back empty.
TEST(HouseLine, TheHouseWideFunctionsOnThePowerLine) {
  EXPECT_EQ(HouseLine('A', X10Function::kAllUnitsOff)->text, "pl A all_units_off\n");
  EXPECT_EQ(HouseLine('P', X10Function::kAllLightsOn)->text, "pl P all_lights_on\n");
  EXPECT_EQ(HouseLine('C', X10Function::kAllLightsOff)->text, "pl C all_lights_off\n");
  EXPECT_FALSE(HouseLine('A', X10Function::kOn));
  EXPECT_FALSE(HouseLine('Q', X10Function::kAllUnitsOff));
}

// A security sensor has an address of its own, so the event carries that text and an empty unit
// list. Alerts become on and normals off, whatever the other words of the function say. Colon
// addresses are put in upper case while 0x3C keeps its form. A remote's Arm, a missing function
// and trailing words give no event.
TEST(MochadDecoder, SecuritySensorsReportAlertsAndNormals) {
  struct Case {
    const char* line;
    const char* address;  // empty: no event
    X10Function function;
  } cases[] = {
      {"01/02 03:04:05 Rx RFSEC Addr: 9b:26:80 Func: Contact_alert_min_DS10A", "9B:26:80", X10Function::kOn},
      {"01/02 03:04:05 Rx RFSEC Addr: 9B:26:80 Func: Contact_normal_max_tamper_DS12A", "9B:26:80", X10Function::kOff},
      {"01/02 03:04:05 Rx RFSEC Addr: 0x3C Func: Motion_alert_SP554A", "0x3C", X10Function::kOn},
      {"01/02 03:04:05 Rx RFSEC Addr: C6:1B:00 Func: Motion_normal_MS10A", "C6:1B:00", X10Function::kOff},
      {"01/02 03:04:05 Rx RFSEC Addr: 0x3C Func: Arm_KR10A", "", X10Function::kOn},
      {"01/02 03:04:05 Rx RFSEC Addr: 0x3C", "", X10Function::kOn},
      {"01/02 03:04:05 Rx RFSEC Addr: 0x3C Func: Motion_alert_SP554A extra", "", X10Function::kOn},
  };
  for (const auto& c : cases) {
    MochadDecoder decoder;
    auto event = decoder.Line(c.line);
    if (!*c.address) {
      EXPECT_FALSE(event) << c.line;
      continue;
    }
    ASSERT_TRUE(event) << c.line;
    EXPECT_EQ(event->security, c.address) << c.line;
    EXPECT_EQ(event->function, c.function) << c.line;
    EXPECT_TRUE(event->radio) << c.line;
    EXPECT_TRUE(event->units.empty()) << c.line;
  }
}

// One step is 100/31 percent, about 3.2. From on, 16 steps down take off 51.6 and leave 48; from
// 40, six steps up add 19.4 and give 59. Off and unknown count as full for a dim. The level stops
// at 1, because dimming does not switch off, and one that reaches 100 becomes on.
TEST(ApplyFunction, WhatAFunctionDoesToAModule) {
  using S = ModuleState;
  using F = X10Function;
  struct Case {
    const char* name;
    S before;
    F function;
    int steps;
    bool lamp;
    // Empty when the function leaves the module alone, which is not the same as a result equal to
    // the state before.
    std::optional<S> after;
  } cases[] = {
      {"on", S::Unknown(), F::kOn, 0, false, S::On()},
      {"off", S::Dimmed(30), F::kOff, 0, true, S::Off()},
      {"dim from on", S::On(), F::kDim, 16, true, S::Dimmed(48)},
      {"dim from off starts at full", S::Off(), F::kDim, 3, true, S::Dimmed(90)},
      {"dim from unknown starts at full", S::Unknown(), F::kDim, 31, true, S::Dimmed(1)},
      {"dim stops above off", S::Dimmed(5), F::kDim, 10, true, S::Dimmed(1)},
      {"bright from dimmed", S::Dimmed(40), F::kBright, 6, true, S::Dimmed(59)},
      {"bright to full is on", S::Dimmed(90), F::kBright, 10, true, S::On()},
      {"bright from off is full", S::Off(), F::kBright, 1, true, S::On()},
      {"appliances ignore dim", S::On(), F::kDim, 5, false, std::nullopt},
      {"appliances ignore bright", S::Off(), F::kBright, 5, false, std::nullopt},
      {"all units off", S::On(), F::kAllUnitsOff, 0, false, S::Off()},
      {"all lights on: lamps", S::Off(), F::kAllLightsOn, 0, true, S::On()},
      {"all lights on: not appliances", S::Off(), F::kAllLightsOn, 0, false, std::nullopt},
      {"all lights off: lamps", S::Dimmed(20), F::kAllLightsOff, 0, true, S::Off()},
      {"all lights off: not appliances", S::On(), F::kAllLightsOff, 0, false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyFunction(c.before, c.function, c.steps, c.lamp), c.after) << c.name;
  // A module of 16 steps dims by 100/16 percent a step.
  EXPECT_EQ(ApplyFunction(S::On(), F::kDim, 8, true, 16), S::Dimmed(50));
  // 20 steps of 6.25 percent would reach 175, so the level is capped and becomes on.
  EXPECT_EQ(ApplyFunction(S::Dimmed(50), F::kBright, 20, true, 16), S::On());
}

}  // namespace
}  // namespace corvane::host::backends
