// A click on an LED: the device code read out of the clicked cell text and
// the command chosen from the cell's state.
#include "grid/changes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/grid_world.h"

namespace corvane::grid {
namespace {

using testing::Dev;
using testing::GridWorld;
using testing::LogEntry;
using Exec = std::tuple<std::string, std::string, int16_t>;

// One click and the single host command it must lead to. The state and dim flag are written
// straight into the cell, so a case can pair any state with any flag without a device that reports
// them.
struct ClickCase {
  const char* name;
  std::string action;
  int16_t state;  // the clicked cell's state before the click
  bool can_dim;   // the clicked cell's dim flag
  // Device code, command and level as the host receives them; nullopt means the click must send
  // nothing.
  std::optional<Exec> exec;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickTest : public ::testing::TestWithParam<ClickCase> {
 protected:
  // Rows A, B, C, q; columns 1, 3, 5, 12. Devices at A1, A5, B12, C1 and '3.
  ClickTest()
      : w({Dev("A", "1", "Hall", "Lamp"), Dev("A", "5", "Den", "Fan"), Dev("B", "12", "Hall", "Light"),
           Dev("C", "1", "Yard", "Pump"), Dev("'", "3", "Gate", "Bell")}) {
    w.Build();
  }
  GridWorld w;
};

TEST_P(ClickTest, SwitchesByTheCellState) {
  const ClickCase& c = GetParam();
  w.req.set_action(c.action);
  // The clicked cell, as the page names it; the other cells keep their state.
  std::string house = c.action.substr(0, 1);
  // The unit is the text between the one-byte house code and the colon. In "B12:Hall Light" the
  // colon is at 3, so two characters give "12"; "C12" has no colon and gives everything after the
  // first character.
  std::string unit = c.action.substr(1, c.action.find(':') == std::string::npos ? std::string::npos
                                                                                 : c.action.find(':') - 1);
  // The table keeps the apostrophe house as q, so the lookup needs the translated letter. Actions
  // that name no cell, such as "Z1:Lamp", skip the setup, and the case then rests on nothing being
  // sent.
  if (auto cell = FindCell(w.st.grid, house == "'" ? "q" : house, unit)) {
    w.st.grid.At(*cell).State = c.state;
    w.st.grid.At(*cell).CanDim = c.can_dim;
  }
  // Taken after the case's own state is written, so a difference later can only come from
  // ProcessChanges.
  const auto states = testing::CellStates(w.st.grid);
  w.host.calls.clear();
  ProcessChanges(w.st, w.req);
  if (c.exec) {
    EXPECT_EQ(w.host.exec, std::vector<Exec>{*c.exec});
  } else {
    EXPECT_TRUE(w.host.exec.empty());
  }
  EXPECT_EQ(testing::CellStates(w.st.grid), states);  // the click changes no state itself
  EXPECT_TRUE(w.host.log.empty());
}

// C12 is a cell without a device: row C comes from C1 and column 12 from B12. It shows that state
// 3 with the dim flag gives "dim" only where a device is placed. "A05" takes its state from the
// cell A5, since the unit is looked up as a number, yet the command carries the code as clicked.
INSTANTIATE_TEST_SUITE_P(
    Rules, ClickTest,
    ::testing::ValuesIn(std::vector<ClickCase>{
        ClickCase{"OnGoesOff", "A1:Hall Lamp", 2, false, Exec{"A1", "off", 0}},
        ClickCase{"OnDimmableGoesOff", "A1:Hall Lamp", 2, true, Exec{"A1", "off", 0}},
        ClickCase{"OffDimmableDims", "A1:Hall Lamp", 3, true, Exec{"A1", "dim", 50}},
        ClickCase{"OffGoesOn", "A1:Hall Lamp", 3, false, Exec{"A1", "on", 100}},
        ClickCase{"DimmedGoesOn", "A1:Hall Lamp", 4, true, Exec{"A1", "on", 100}},
        ClickCase{"FiveGoesOn", "A1:Hall Lamp", 5, false, Exec{"A1", "on", 100}},
        ClickCase{"UnknownGoesOn", "A1:Hall Lamp", 0, true, Exec{"A1", "on", 100}},
        ClickCase{"TwoDigitUnit", "B12:Hall Light", 3, false, Exec{"B12", "on", 100}},
        ClickCase{"EmptyCellOn", "C12", 1, false, Exec{"C12", "on", 100}},
        ClickCase{"EmptyCellLastReportedOn", "C12", 2, false, Exec{"C12", "off", 0}},
        ClickCase{"EmptyCellDimFlagIgnored", "C12", 3, true, Exec{"C12", "on", 100}},
        ClickCase{"LeadingZeroSentAsClicked", "A05:Den Fan", 2, false, Exec{"A05", "off", 0}},
        ClickCase{"UnitNotANumber", "x9z", 2, false, std::nullopt},
        ClickCase{"UnknownHouse", "Z1:Lamp", 2, false, std::nullopt},
        ClickCase{"UnknownUnit", "A7:Lamp", 2, false, std::nullopt},
        ClickCase{"LowerCaseHouseIsAnotherRow", "a1:Hall Lamp", 2, false, std::nullopt},
        ClickCase{"FractionalUnit", "A1.0:Hall Lamp", 2, false, Exec{"A1.0", "off", 0}},
        // The row q is the host's apostrophe house code.
        ClickCase{"ApostropheRowFromItsCellText", "q3:Gate Bell", 3, false, Exec{"'3", "on", 100}},
        ClickCase{"ApostropheAsClicked", "'3:Gate Bell", 2, false, Exec{"'3", "off", 0}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The host's error ends inside ProcessChanges: it becomes one log entry with the step number, and
// no error is left pending for the code that runs next.
TEST(ProcessChangesTest, FailingExecIsLogged) {
  GridWorld w({Dev("A", "1", "Hall", "Lamp")});
  w.Build();
  w.host.failing = {"execx10"};
  w.req.set_action("A1:Hall Lamp");
  ProcessChanges(w.st, w.req);
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "ProcessChanges Line 80 Fake host failure in ExecX10"}}));
  EXPECT_FALSE(w.st.err.pending);
}

// The house code is one character but two bytes in UTF-8, so splitting the action after its first
// byte would find no row. The device reports 2, hence "off" with level 0.
TEST(ProcessChangesTest, MultiByteHouseCode) {
  GridWorld w({Dev("\xC3\xA9", "2", "Hall", "Lamp", 2)});  // é
  w.Build();
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // 2 would become part of the escape.
  w.req.set_action("\xC3\xA9" "2:Hall Lamp");
  ProcessChanges(w.st, w.req);
  EXPECT_EQ(w.host.exec, (std::vector<Exec>{{"\xC3\xA9" "2", "off", 0}}));
}

// SwitchDevice passes device, command and level on unchanged and lets a host error through to its
// caller; the logging seen in the test above belongs to ProcessChanges.
TEST(ProcessChangesTest, SwitchDeviceCallsExecX10Only) {
  GridWorld w;
  std::string device = "B7";
  SwitchDevice(w.st, device, "dim", 50);
  EXPECT_EQ(w.host.calls, std::vector<std::string>{"ExecX10"});
  EXPECT_EQ(w.host.exec, (std::vector<Exec>{{"B7", "dim", 50}}));
  w.host.failing = {"execx10"};
  EXPECT_THROW(SwitchDevice(w.st, device, "on", 100), automation::Error);
}

}  // namespace
}  // namespace corvane::grid
