// The host's /stat and /ctrl pages for house-wide commands, sensors, and
// devices whose state is unknown or assumed.
#include <gtest/gtest.h>

#include "host/host_pages.h"
#include "host/host_test_util.h"
#include "host/web_fakes.h"

namespace corvane::host {
namespace {

using testing::FakeServices;
using testing::TempFolder;

// Calls the /stat and /ctrl page functions directly, without a server, on five devices in three
// houses. The fake services record each house-wide command that reaches them and refuse one
// combination by throwing. The fixture turns query text into fields for the control page, and the
// tests compare the reply's HTML and the recorded commands. Each test has a fixture of its own, so
// the record starts empty.
class HousePages : public FakeServices {
 public:
  using FakeServices::FakeServices;
  std::vector<std::string> houses;  // "A all_units_off"
  void ExecHouse(char house, const std::string& command) override {
    // Thrown before the record is made, so a refused command leaves no entry in `houses`.
    if (command == "all_lights_on" && house == 'B') {
      throw automation::Error(automation::err::kInvalidProcedureCall, "mochad is not connected");
    }
    houses.push_back(std::string(1, house) + " " + command);
  }
};

struct PagesTest : ::testing::Test {
  PagesTest() {
    // The sixth value is the state, as the cases below read it: 2 on, 3 off, 4 dimmed, 17 unknown.
    // The level follows, then the optional marks for an assumed state and for a sensor.
    services.devices = {
        {"A", "1", "Hall", "Lamp", true, 2, 100},
        {"A", "2", "Hall", "Fan", false, 17, 0},
        {"A", "3", "Hall", "Spot", true, 4, 40, true},
        {"B", "1", "Den", "Heater", false, 3, 0},
        {"C", "1", "Hall", "Motion", false, 2, 0, false, true},
    };
  }
  PageReply Ctrl(const char* query) { return CtrlPage(services, FieldList::ParseUrlEncoded(query)); }
  // Must stay above `services`, which is built from its path and destroyed before it.
  TempFolder root;
  HousePages services{root.path()};
};

TEST_F(PagesTest, StatOffersWhatEachStateNeeds) {
  const std::string b = StatPage(services).body;
  struct Case {
    const char* link;
    bool shown;
  } cases[] = {
      {"/ctrl?device=A1&amp;command=off", true},   // on: off
      {"/ctrl?device=A1&amp;command=on&", false},
      {"/ctrl?device=A2&amp;command=off", true},   // unknown: both
      {"/ctrl?device=A2&amp;command=on&", true},
      {"/ctrl?device=A3&amp;command=off", true},   // dimmed: both
      {"/ctrl?device=A3&amp;command=on&", true},
      {"/ctrl?device=B1&amp;command=on&", true},   // off: on
      {"/ctrl?device=B1&amp;command=off", false},
      {"/ctrl?device=C1", false},                  // a sensor is not switched
      {"/ctrl?house=A&amp;command=all_units_off", true},
      {"/ctrl?house=A&amp;command=all_lights_on", true},
      {"/ctrl?house=B&amp;command=all_lights_off", true},
      {"/ctrl?house=C", false},  // only sensors in house C
  };
  // Compares both ways, so a link that should be absent fails the test as well.
  for (const auto& c : cases) EXPECT_EQ(b.find(c.link) != std::string::npos, c.shown) << c.link;
  EXPECT_NE(b.find("dimmed (40%) (assumed)"), std::string::npos);
}

TEST_F(PagesTest, CtrlSendsHouseWideCommands) {
  // A lower-case house letter is accepted, and is shown and sent as "A".
  PageReply done = Ctrl("house=a&command=all_units_off");
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("House A: All Units Off sent."), std::string::npos) << done.body;
  EXPECT_EQ(services.houses, std::vector<std::string>{"A all_units_off"});
  struct Case {
    const char* query;
    const char* error;
  } cases[] = {
      {"house=C&command=all_units_off", "Unknown house code \"C\"."},
      {"house=Q&command=all_units_off", "Unknown house code \"Q\"."},
      {"house=AB&command=all_units_off", "Unknown house code \"AB\"."},
      {"house=A&command=on", "Unknown command \"on\": use all_units_off, all_lights_on or all_lights_off."},
      {"house=B&command=all_lights_on", "The host refused the command: mochad is not connected"},
  };
  for (const auto& c : cases) {
    PageReply r = Ctrl(c.query);
    EXPECT_EQ(r.status, 400) << c.query;
    // The messages contain quotes, which the page shows escaped, so the expected text is escaped
    // too.
    EXPECT_NE(r.body.find(HtmlEscape(c.error)), std::string::npos) << c.query << "\n" << r.body;
  }
  // Still the one command from the start: none of the five refused queries was recorded.
  EXPECT_EQ(services.houses.size(), 1u);
  // The form offers the houses with a module.
  const std::string form = Ctrl("").body;
  // House C is left out because its only device is a sensor.
  EXPECT_NE(form.find("<select name=\"house\"><option value=\"A\">A</option><option value=\"B\">B</option></select>"),
            std::string::npos)
      << form;
}

}  // namespace
}  // namespace corvane::host
