// The refresh: request kinds, queued status changes into the update command,
// the poll interval, full redraws and a click's answer.
#include "grid/refresh.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/change_log.h"
#include "shell/listener.h"
#include "shell/settings.h"
#include "support/grid_world.h"
#include "support/pages.h"

namespace corvane::grid {
namespace {

using automation::Variant;
using testing::Dev;
using testing::GridWorld;
using testing::LogEntry;
using testing::pages::GridUpdate;
using testing::pages::kLedBlue;
using testing::pages::kLedGreen;
using testing::pages::kLedRed;
using testing::pages::kLedYellow;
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

  // The screen of the table as built: rows A, C and the apostrophe.
  static testing::pages::Screen Built() {
    testing::pages::Screen s;
    s.units = {"1", "2", "10"};
    s.rows = {{"A", {{"A1:Hall Lamp", kLedRed}, {"A2", kLedBlue}, {"A10:Den Fan", kLedGreen}}},
              {"C", {{"C1", kLedBlue}, {"C2:Yard Pump", kLedRed}, {"C10", kLedBlue}}},
              {"'", {{"q1:Gate Bell", kLedRed}, {"q2", kLedBlue}, {"q10", kLedBlue}}}};
    return s;
  }
  // A poll's answer (every 10 seconds) and a click's (no timers).
  static std::string Poll(const std::string& command) { return GridUpdate(command, "10000", "20000", "y"); }
  static std::string ClickAnswer(const std::string& command) { return GridUpdate(command, "", "", "x"); }

  std::string Draw(const std::string& action) {
    w.req.set_action(action);
    DrawDeviceGrid(w.st, w.req);
    return w.Page();
  }

  GridWorld w;
};

TEST_F(RefreshTest, RequestKinds) {
  struct Case {
    const char* action;
    std::string expected;
    std::vector<Exec> exec;
  };
  const Case cases[] = {
      {"xx", testing::pages::ScreenPage(Built()), {}},
      {"x", Poll(""), {}},
      {"y", Poll(""), {}},
      {"A5", Poll(""), {}},  // two characters: a poll
      {"A10", ClickAnswer(""), {Exec{"A10", "off", 0}}},
      {"A10:Den Fan", ClickAnswer(""), {Exec{"A10", "off", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    w.NewPage();
    w.host.exec.clear();
    EXPECT_EQ(Draw(c.action), c.expected);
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
  EXPECT_EQ(Draw("y"), Poll(command));
  w.NewPage();
  EXPECT_EQ(Draw("y"), Poll(""));  // delivered once to requests that name no position
  EXPECT_EQ(testing::CellStates(w.st.grid), (std::vector<int16_t>{2, 1, 2, 1, 0, 0, 4, 1, 1}));
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(RefreshTest, SameStateIsSentAgain) {
  w.Queue("1", "A", Variant(int32_t{3}));
  EXPECT_EQ(Draw("x"), Poll(kPrefix + "I0.src=" + kOff + "|"));
}

TEST_F(RefreshTest, PollInterval) {
  struct Case {
    int32_t seconds;
    const char* submit;  // the timers' milliseconds ("" none)
    const char* again;
    std::vector<LogEntry> log;
  };
  const Case cases[] = {
      {0, "", "", {}},
      {-5, "30000", "60000", {}},
      {7, "7000", "14000", {}},
      // Twice the interval overflows 32 bits.
      {1500000, "1500000000", "", {{"Corvane", " HiddenFrame 106  Line 120 Overflow"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    GridWorld fresh({Dev("A", "1", "Hall", "Lamp")});
    fresh.Build();
    fresh.NewPage();
    fresh.st.settings.RefreshSeconds = c.seconds;
    fresh.req.set_action("y");
    DrawDeviceGrid(fresh.st, fresh.req);
    EXPECT_EQ(fresh.Page(), GridUpdate("", c.submit, c.again, "y"));
    EXPECT_EQ(fresh.host.log, c.log);
  }
}

TEST_F(RefreshTest, FullScreenAppliesTheQueueFirst) {
  w.Queue("2", "C", Variant(int32_t{2}));
  w.Queue("1", "A", Variant(int32_t{4}));
  const std::string page = Draw("xx");
  testing::pages::Screen expected = Built();
  expected.rows[1].cells[1].image = kLedGreen;
  expected.rows[0].cells[0].image = kLedYellow;
  expected.seen = "2";
  EXPECT_EQ(page, testing::pages::ScreenPage(expected));
  EXPECT_NE(page.find("<img name='I4' border='0' src='" + kOn + "'"), std::string::npos);
  EXPECT_NE(page.find("<img name='I0' border='0' src='" + kDimmed + "'"), std::string::npos);
  EXPECT_EQ(page.find("Frame.name=visible"), std::string::npos);
  w.NewPage();
  EXPECT_EQ(Draw("y"), Poll(""));  // delivered once to requests that name no position
}

TEST_F(RefreshTest, FullRedrawDueAnswersAnyRequestOnce) {
  for (const char* action : {"y", "A10:Den Fan"}) {
    SCOPED_TRACE(action);
    w.st.settings.FullRedrawNeeded = true;
    w.NewPage();
    w.host.exec.clear();
    const std::string page = Draw(action);
    EXPECT_FALSE(w.st.settings.FullRedrawNeeded);
    EXPECT_EQ(page, testing::pages::ScreenPage(Built()));
    // A click still switches its device first.
    EXPECT_EQ(w.host.exec.size(), std::string(action).size() > 2 ? 1u : 0u);
    w.NewPage();
    EXPECT_EQ(Draw("y"), Poll(""));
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
  EXPECT_EQ(page, ClickAnswer(kPrefix + "I4.src=" + kOn + "|I0.src=" + kOn + "|"));
  w.NewPage();
  EXPECT_EQ(Draw("y"), Poll(""));  // delivered once to requests that name no position
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(RefreshTest, FailuresCostOnlyTheirItem) {
  w.host.failing = {"execx10"};
  w.st.changeLog.Add(Variant("not an array"));
  w.Queue("1", "A", Variant("bright"));  // status not a number
  w.st.changeLog.Add(Variant(automation::Array::Of({Variant(int32_t{4}), Variant("2")})));  // too short
  w.Queue("2", "C", Variant(int32_t{2}));
  const std::string page = Draw("A1:Hall Lamp");
  // The host could not switch A1: its LED, violet since the click, shows
  // its real state (off) again.
  EXPECT_EQ(page, ClickAnswer(kPrefix + "I4.src=" + kOn + "|I0.src=" + kOff + "|"));
  EXPECT_EQ(w.st.grid.At(0).State, 3);
  w.NewPage();
  EXPECT_EQ(Draw("y"), Poll(""));  // delivered once to requests that name no position
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "ProcessChanges Line 80 Fake host failure in ExecX10"},
                                               {"Corvane", "DrawDeviceGrid 0 Line 50 Type mismatch"},
                                               {"Corvane", "DrawDeviceGrid 0 Line 60 Type mismatch"},
                                               {"Corvane", "DrawDeviceGrid 0 Line 50 Subscript out of range"}}));
}

// A status beyond 16 bits does not fit the cell state: logged, and that item
// is dropped (the cell keeps its state).
TEST_F(RefreshTest, StatusBeyondSixteenBitsIsLoggedAndDropped) {
  w.Queue("1", "A", Variant(int32_t{70000}));
  w.Queue("2", "C", Variant(int32_t{2}));
  EXPECT_EQ(Draw("x"), Poll(kPrefix + "I4.src=" + kOn + "|"));
  EXPECT_EQ(w.st.grid.At(0).State, 3);
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "DrawDeviceGrid 0 Line 60 Overflow"}}));
}

TEST_F(RefreshTest, NoQueueAfterShutDownStillAnswers) {
  w.st.changeLog.Close();
  EXPECT_EQ(Draw("x"), Poll(""));
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "DrawDeviceGrid 0 Line 40 Object variable not set"}}));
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
  w.st.changeLog.Add(Variant(parms));
  EXPECT_EQ(Draw("x"), Poll(kPrefix + "I2.src=" + kOff + "|"));
}

// ---- Pages that name the last change they have seen ("Seen") ----

// Every cell of the fixture's table after the three changes below.
const std::string kEveryCell =
    "I0.src=/Corvane/led-red.gif|I1.src=/Corvane/led-blue.gif|I2.src=/Corvane/led-green.gif|"
    "I3.src=/Corvane/led-blue.gif|I4.src=/Corvane/led-green.gif|I5.src=/Corvane/led-blue.gif|"
    "I6.src=/Corvane/led-red.gif|I7.src=/Corvane/led-blue.gif|I8.src=/Corvane/led-blue.gif|";

class PositionTest : public RefreshTest {
 protected:
  // Changes 1 to 3: A1 on, C2 on, A1 off.
  PositionTest() {
    w.Queue("1", "A", Variant(int32_t{2}));
    w.Queue("2", "C", Variant(int32_t{2}));
    w.Queue("1", "A", Variant(int32_t{3}));
  }
  std::string At(const std::string& seen, const std::string& action = "y") {
    w.NewPage();
    w.req.set_seen(seen);
    return Draw(action);
  }
  static std::string PollSeen(const std::string& command, const std::string& seen) {
    return GridUpdate(command, "10000", "20000", "y", seen);
  }
  static std::string ClickSeen(const std::string& command, const std::string& seen) {
    return GridUpdate(command, "", "", "x", seen);
  }
};

TEST_F(PositionTest, PollListsTheChangesAfterItsPosition) {
  const std::string to3 = "Form.name=hidden|Seen.value=3|";
  struct Case {
    const char* seen;
    std::string command;
  };
  const Case cases[] = {
      {"0", kPrefix + "I0.src=" + kOn + "|I4.src=" + kOn + "|I0.src=" + kOff + "|" + to3},
      {"1", kPrefix + "I4.src=" + kOn + "|I0.src=" + kOff + "|" + to3},
      {"2", kPrefix + "I0.src=" + kOff + "|" + to3},
      {"3", ""},
      {"4", kPrefix + kEveryCell + to3},  // newer than any change: another run of the host
      {"99999999999999999999", kPrefix + kEveryCell + to3},
      {"2x", kPrefix + kEveryCell + to3},
      {"-1", kPrefix + kEveryCell + to3},
  };
  // Twice over: a position belongs to the page, polling moves nothing on the server.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.seen);
      EXPECT_EQ(At(c.seen), PollSeen(c.command, "3"));
    }
  }
  EXPECT_EQ(testing::CellStates(w.st.grid), (std::vector<int16_t>{3, 1, 2, 1, 2, 1, 3, 1, 1}));
  EXPECT_TRUE(w.host.log.empty());
}

TEST_F(PositionTest, PagesAndRequestsWithoutAPositionTakeNothingFromEachOther) {
  const std::string all = kPrefix + "I0.src=" + kOn + "|I4.src=" + kOn + "|I0.src=" + kOff + "|";
  EXPECT_EQ(At("0"), PollSeen(all + "Form.name=hidden|Seen.value=3|", "3"));
  EXPECT_EQ(At(""), Poll(all));  // a tool's poll still gets today's answer
  EXPECT_EQ(At(""), Poll(""));
  EXPECT_EQ(At("0"), PollSeen(all + "Form.name=hidden|Seen.value=3|", "3"));  // a second page at 0
  w.Queue("10", "A", Variant(int32_t{3}));
  EXPECT_EQ(At(""), Poll(kPrefix + "I2.src=" + kOff + "|"));
  EXPECT_EQ(At("3"), PollSeen(kPrefix + "I2.src=" + kOff + "|Form.name=hidden|Seen.value=4|", "4"));
}

TEST_F(PositionTest, ClickAnswerListsTheChangesAfterTheClickFormsPosition) {
  LoadListener(w.st);
  w.host.on_exec = [](testing::FakeHost& host, const std::string& device, const std::string& command, int16_t) {
    host.RaiseStatusChange(device.substr(1), device.substr(0, 1), command == "off" ? 3 : 2);
  };
  EXPECT_EQ(At("2", "A1:Hall Lamp"),
            ClickSeen(kPrefix + "I0.src=" + kOff + "|I0.src=" + kOn + "|Form.name=hidden|Seen.value=4|", "4"));
  EXPECT_EQ(w.host.exec, (std::vector<Exec>{{"A1", "on", 100}}));
  EXPECT_EQ(At("4", "A1:Hall Lamp"), ClickSeen(kPrefix + "I0.src=" + kOff + "|Form.name=hidden|Seen.value=5|", "5"));
}

TEST_F(PositionTest, FullScreenFormsCarryTheNewestNumber) {
  testing::pages::Screen expected = Built();
  expected.rows[1].cells[1].image = kLedGreen;
  expected.seen = "3";
  EXPECT_EQ(At("", "xx"), testing::pages::ScreenPage(expected));
}

TEST_F(PositionTest, PageFromBeforeARebuildGetsEveryCell) {
  InitHW(w.st, 0);  // the table again from the host: A1, C2, q1 off, A10 on
  const std::string screen = At("", "xx");
  EXPECT_NE(screen.find("name='ClientAction' value='x'><input type='hidden' name='Seen' value='4'></form>"),
            std::string::npos);  // the rebuild took number 4
  const std::string every =
      "I0.src=/Corvane/led-red.gif|I1.src=/Corvane/led-blue.gif|I2.src=/Corvane/led-green.gif|"
      "I3.src=/Corvane/led-blue.gif|I4.src=/Corvane/led-red.gif|I5.src=/Corvane/led-blue.gif|"
      "I6.src=/Corvane/led-red.gif|I7.src=/Corvane/led-blue.gif|I8.src=/Corvane/led-blue.gif|";
  const std::string to4 = "Form.name=hidden|Seen.value=4|";
  EXPECT_EQ(At("3"), PollSeen(kPrefix + every + to4, "4"));
  EXPECT_EQ(At("0"), PollSeen(kPrefix + every + to4, "4"));
  EXPECT_EQ(At("4"), PollSeen("", "4"));
  w.Queue("2", "C", Variant(int32_t{2}));
  EXPECT_EQ(At("4"), PollSeen(kPrefix + "I4.src=" + kOn + "|Form.name=hidden|Seen.value=5|", "5"));
}

// A page left open while the host restarted: its number, small or large, is
// from the earlier run, and it gets every cell of the new one.
TEST_F(PositionTest, PageFromAnEarlierRunOfTheHostGetsEveryCell) {
  GridWorld later({Dev("A", "1", "Hall", "Lamp", 2), Dev("C", "2", "Yard", "Pump", 3, true)});
  later.st.changeLog.StartNumbers(1'000'000);
  later.Build();
  for (int k = 0; k < 5; ++k) later.Queue("1", "A", Variant(int32_t{k % 2 ? 3 : 2}));  // 1000001 to 1000005
  const std::string every = "I0.src=" + kOn + "|I1.src=/Corvane/led-blue.gif|I2.src=/Corvane/led-blue.gif|I3.src=" +
                            kOff + "|";
  const std::string to5 = "Form.name=hidden|Seen.value=1000005|";
  for (const char* seen : {"3", "2", "999999"}) {
    SCOPED_TRACE(seen);
    later.NewPage();
    later.req.set_seen(seen);
    later.req.set_action("y");
    DrawDeviceGrid(later.st, later.req);
    EXPECT_EQ(later.Page(), PollSeen(kPrefix + every + to5, "1000005"));
  }
  later.NewPage();
  later.req.set_seen("1000003");
  later.req.set_action("y");
  DrawDeviceGrid(later.st, later.req);
  EXPECT_EQ(later.Page(),
            PollSeen(kPrefix + "I0.src=" + kOff + "|I0.src=" + kOn + "|" + to5, "1000005"));
}

// A long run of changes with no page polling: the log keeps its bound, the
// cells still take every change, and only positions the log covers get a list.
TEST_F(PositionTest, LogStaysBoundedWithNobodyPolling) {
  LoadListener(w.st);
  w.host.RaiseStatusChange("2", "C", 3);  // change 4, dropped long before anyone polls
  for (int k = 0; k < 3000; ++k) w.host.RaiseStatusChange("1", "A", k % 2 ? 2 : 3);  // 5 to 3004, the last on
  ASSERT_EQ(w.st.changeLog.entries()->Count(), 1024);
  EXPECT_EQ(w.st.changeLog.first(), 1981);
  EXPECT_LE(w.st.changeLog.applied() - w.st.changeLog.first() + 1, 1024);  // the applications held
  EXPECT_EQ(w.st.grid.At(4).State, 3);  // applied before the log dropped it
  const std::string every =
      "I0.src=/Corvane/led-green.gif|I1.src=/Corvane/led-blue.gif|I2.src=/Corvane/led-green.gif|"
      "I3.src=/Corvane/led-blue.gif|I4.src=/Corvane/led-red.gif|I5.src=/Corvane/led-blue.gif|"
      "I6.src=/Corvane/led-red.gif|I7.src=/Corvane/led-blue.gif|I8.src=/Corvane/led-blue.gif|";
  const std::string to3004 = "Form.name=hidden|Seen.value=3004|";
  EXPECT_EQ(At("0"), PollSeen(kPrefix + every + to3004, "3004"));
  EXPECT_EQ(w.st.grid.At(0).State, 2);
  EXPECT_EQ(At("1979"), PollSeen(kPrefix + every + to3004, "3004"));  // one before the oldest kept
  EXPECT_EQ(At("3002"), PollSeen(kPrefix + "I0.src=" + kOff + "|I0.src=" + kOn + "|" + to3004, "3004"));
  const std::string covered = At("1980");  // every change still kept, each listed
  size_t items = 0;
  for (size_t at = covered.find(".src="); at != std::string::npos; at = covered.find(".src=", at + 1)) ++items;
  EXPECT_EQ(items, 1024u);
  EXPECT_EQ(At(""), Poll(kPrefix + every));  // the cursor of requests without a position fell out too
  EXPECT_TRUE(w.host.log.empty());
}

}  // namespace
}  // namespace corvane::grid
