// The refresh: request kinds, queued status changes into the update command,
// the poll interval, full redraws and a click's answer.
#include "grid/refresh.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "grid/grid_test_util.h"
#include "grid/screen.h"
#include "shell/listener.h"
#include "update/hidden_frame.h"

namespace corvane::grid {
namespace {

using automation::Variant;
using testing::Dev;
using testing::GridWorld;
using testing::LogEntry;
using Exec = std::tuple<std::string, std::string, int16_t>;

const std::string kOn = "/Corvane/led-green.gif";
const std::string kOff = "/Corvane/led-red.gif";
const std::string kUnknown = "/Corvane/led-ltBlue.gif";
const std::string kDimmed = "/Corvane/led-yellow.gif";
const std::string kPrefix = "Frame.name=visible|Form.name=status|";

class RefreshTest : public ::testing::Test {
 protected:
  // Rows A, C, q; columns 1, 2, 10: A1 I0, A2 I1, A10 I2, C1 I3, C2 I4,
  // C10 I5, q1 I6, q2 I7, q10 I8.
  RefreshTest()
      : w({Dev("A", "1", "Hall", "Lamp", 3), Dev("A", "10", "Den", "Fan", 2), Dev("C", "2", "Yard", "Pump", 3, true),
           Dev("'", "1", "Gate", "Bell", 3)}) {
    w.Build();
    w.NewPage();
  }

  // The update page the grid should write, from the generator itself.
  std::string UpdatePage(const std::string& command, int32_t seconds, const std::string& next) {
    GridWorld fresh;
    return update::HiddenFrame(fresh.st, command, seconds, next, "", "");
  }

  // The full screen of the table as it is now.
  std::string Screen() {
    GridWorld twin;
    twin.st.grid = w.st.grid;
    twin.st.settings = w.st.settings;
    twin.st.host.hs = w.host.hs();
    twin.NewPage();
    BuildScreen(twin.st);
    return twin.Page();
  }

  std::string Draw(const std::string& action) {
    w.st.request.ClientAction = action;
    DrawDeviceGrid(w.st);
    return w.Page();
  }

  GridWorld w;
};

TEST_F(RefreshTest, RequestKinds) {
  struct Case {
    const char* action;
    bool screen;
    int32_t seconds;
    const char* next;
    std::vector<Exec> exec;
  };
  const Case cases[] = {
      {"xx", true, 0, "", {}},
      {"x", false, 10, "y", {}},
      {"y", false, 10, "y", {}},
      {"A5", false, 10, "y", {}},  // two characters: a poll
      {"A10", false, 0, "x", {Exec{"A10", "off", 0}}},
      {"A10:Den Fan", false, 0, "x", {Exec{"A10", "off", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    w.NewPage();
    w.host.exec.clear();
    const std::string expected = c.screen ? Screen() : UpdatePage("", c.seconds, c.next);
    EXPECT_EQ(Draw(c.action), expected);
    EXPECT_EQ(w.host.exec, c.exec);
  }
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(RefreshTest, PollAndClickPagesSpotChecks) {
  const std::string poll = Draw("x");
  EXPECT_NE(poll.find("var command=\"\";"), std::string::npos);
  EXPECT_NE(poll.find("setTimeout('document.hiddenForm.submit()',10000);"), std::string::npos);
  EXPECT_NE(poll.find("<input type='hidden' name='ClientAction' value='y'>"), std::string::npos);
  w.NewPage();
  const std::string click = Draw("A10:Den Fan");
  EXPECT_EQ(click.find("setTimeout"), std::string::npos);
  EXPECT_NE(click.find("<input type='hidden' name='ClientAction' value='x'>"), std::string::npos);
}

TEST_F(RefreshTest, QueuedChangesInArrivalOrder) {
  w.Queue("1", "A", Variant(int32_t{2}));
  w.Queue("1", "A", Variant(int32_t{3}));
  w.Queue("1", "A", Variant(int32_t{2}));
  w.Queue("99", "A", Variant(int32_t{2}));  // no column
  w.Queue("1", "Z", Variant(int32_t{2}));   // no row
  w.Queue("1x", "C", Variant(int32_t{2}));  // unit not a number
  w.Queue("1", "'", Variant(int32_t{4}));   // the apostrophe row
  w.Queue("02", "C", Variant(int32_t{17}));
  w.Queue("10", "C", Variant(int32_t{1}));
  const std::string command = kPrefix + "I0.src=" + kOn + "|I0.src=" + kOff + "|I0.src=" + kOn + "|I6.src=" +
                              kDimmed + "|I4.src=" + kUnknown + "|I5.src=" + kUnknown + "|";
  EXPECT_EQ(Draw("y"), UpdatePage(command, 10, "y"));
  EXPECT_EQ(w.st.settings.colChanges->Count(), 0);
  EXPECT_EQ(w.st.grid.CellState[0], 2);
  EXPECT_EQ(w.st.grid.CellState[4], 0);
  EXPECT_EQ(w.st.grid.CellState[5], 0);
  EXPECT_EQ(w.st.grid.CellState[6], 4);
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(RefreshTest, SameStateIsSentAgain) {
  w.Queue("1", "A", Variant(int32_t{3}));
  EXPECT_EQ(Draw("x"), UpdatePage(kPrefix + "I0.src=" + kOff + "|", 10, "y"));
}

TEST_F(RefreshTest, PollInterval) {
  struct Case {
    int32_t seconds;
    const char* present;  // in the page, when not empty
    bool timers;
    bool logged;
  };
  const Case cases[] = {
      {0, "", false, false},
      {-5, "setTimeout('document.hiddenForm.submit()',30000);setTimeout('UpdateStatus()',60000);", true, false},
      {7, "setTimeout('document.hiddenForm.submit()',7000);setTimeout('UpdateStatus()',14000);", true, false},
      {1500000, "", true, true},  // twice the interval overflows 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    GridWorld fresh({Dev("A", "1", "Hall", "Lamp")});
    fresh.Build();
    fresh.NewPage();
    fresh.st.settings.RefreshSeconds = c.seconds;
    fresh.st.request.ClientAction = "y";
    DrawDeviceGrid(fresh.st);
    const std::string page = fresh.Page();
    EXPECT_EQ(page, UpdatePage("", c.seconds, "y"));
    if (*c.present) {
      EXPECT_NE(page.find(c.present), std::string::npos);
    }
    EXPECT_EQ(page.find("setTimeout") != std::string::npos, c.timers);
    EXPECT_EQ(!fresh.host.log.empty(), c.logged);
  }
}

TEST_F(RefreshTest, FullScreenAppliesTheQueueFirst) {
  w.Queue("2", "C", Variant(int32_t{2}));
  w.Queue("1", "A", Variant(int32_t{4}));
  const std::string page = Draw("xx");
  EXPECT_EQ(w.st.grid.CellState[4], 2);
  EXPECT_EQ(w.st.grid.CellState[0], 4);
  EXPECT_EQ(page, Screen());
  EXPECT_NE(page.find("<img name='I4' border='0' src='" + kOn + "'"), std::string::npos);
  EXPECT_NE(page.find("<img name='I0' border='0' src='" + kDimmed + "'"), std::string::npos);
  EXPECT_EQ(page.find("Frame.name=visible"), std::string::npos);
  EXPECT_EQ(w.st.settings.colChanges->Count(), 0);
}

TEST_F(RefreshTest, FullRedrawDueAnswersAnyRequestOnce) {
  for (const char* action : {"y", "A10:Den Fan"}) {
    SCOPED_TRACE(action);
    w.st.settings.FullRedrawNeeded = true;
    w.NewPage();
    w.host.exec.clear();
    const std::string page = Draw(action);
    EXPECT_FALSE(w.st.settings.FullRedrawNeeded);
    EXPECT_EQ(page, Screen());
    // A click still switches its device first.
    EXPECT_EQ(w.host.exec.size(), std::string(action).size() > 2 ? 1u : 0u);
    w.NewPage();
    EXPECT_EQ(Draw("y"), UpdatePage("", 10, "y"));
  }
}

// The host reports the new state while ExecX10 runs; the click's own answer
// carries it back.
TEST_F(RefreshTest, ClickAnswerCarriesTheChangeReportedDuringTheSwitch) {
  LoadListener(w.st);
  w.host.on_exec = [](testing::FakeHost& host, const std::string& device, const std::string& command, int16_t) {
    host.RaiseStatusChange(device.substr(1), device.substr(0, 1), command == "off" ? 3 : 2);
  };
  w.Queue("2", "C", Variant(int32_t{2}));  // queued before the click
  const std::string page = Draw("A1:Hall Lamp");
  EXPECT_EQ(w.host.exec, (std::vector<Exec>{{"A1", "on", 100}}));
  EXPECT_EQ(page, UpdatePage(kPrefix + "I4.src=" + kOn + "|I0.src=" + kOn + "|", 0, "x"));
  EXPECT_EQ(w.st.settings.colChanges->Count(), 0);
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(RefreshTest, FailuresCostOnlyTheirItem) {
  w.host.failing = {"execx10"};
  w.st.settings.colChanges->Add(Variant("not an array"));
  w.Queue("1", "A", Variant("bright"));  // status not a number
  w.st.settings.colChanges->Add(Variant(automation::Array::Of({Variant(int32_t{4}), Variant("2")})));  // too short
  w.Queue("2", "C", Variant(int32_t{2}));
  const std::string page = Draw("A1:Hall Lamp");
  EXPECT_EQ(page, UpdatePage(kPrefix + "I4.src=" + kOn + "|", 0, "x"));
  EXPECT_EQ(w.st.grid.CellState[0], 3);
  EXPECT_EQ(w.st.settings.colChanges->Count(), 0);
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "ProcessChanges Line 80 Fake host failure in ExecX10"},
                                               {"Corvane", "DrawDeviceGrid 0 Line 50 Type mismatch"},
                                               {"Corvane", "DrawDeviceGrid 0 Line 60 Type mismatch"},
                                               {"Corvane", "DrawDeviceGrid 0 Line 50 Subscript out of range"}}));
}

TEST_F(RefreshTest, NoQueueAfterShutDownStillAnswers) {
  w.st.settings.colChanges = nullptr;
  EXPECT_EQ(Draw("x"), UpdatePage("", 10, "y"));
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "DrawDeviceGrid 0 Line 40 Object variable not set"},
                                               {"Corvane", "DrawDeviceGrid 0 Line 80 Object variable not set"}}));
}

TEST_F(RefreshTest, EventObjectIndexedByItsDefaultMember) {
  auto parms = automation::MakeRef<automation::FunctionObject>("Parms");
  parms->On("", [](automation::Args a) -> Variant {
    switch (a[0].ToLong()) {
      case 0: return Variant(int32_t{4});
      case 1: return Variant("10");
      case 2: return Variant("A");
      default: return Variant(int32_t{3});
    }
  });
  w.st.settings.colChanges->Add(Variant(parms));
  EXPECT_EQ(Draw("x"), UpdatePage(kPrefix + "I2.src=" + kOff + "|", 10, "y"));
}

}  // namespace
}  // namespace corvane::grid
