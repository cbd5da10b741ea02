// The hidden-frame update page: whole page texts for the timer, trigger and
// poll-form cases, escaping of the command and form values, and the labels
// of its failures.
#include "update/hidden_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/pages.h"

namespace corvane::update {
namespace {

using testing::FakeHost;
using testing::LogEntry;

using testing::pages::PollForm;
using testing::pages::Timers;

std::string Page(const std::string& command_literal, const std::string& timers, const std::string& submissions,
                 const std::string& forms) {
  return testing::pages::UpdatePage(command_literal, timers, submissions, forms);
}

struct Case {
  const char* name;
  std::string command;
  int32_t seconds;
  std::string next;
  std::string triggers;
  std::string frame;
  std::string expected;
  std::vector<std::string> log;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HiddenFrameCases : public ::testing::TestWithParam<Case> {};

TEST_P(HiddenFrameCases, WholePage) {
  const Case& c = GetParam();
  FakeHost host;
  PluginState st;
  st.host.hs = host.hs();
  EXPECT_EQ(HiddenFrame(st, c.command, c.seconds, c.next, c.triggers, c.frame), c.expected);
  std::vector<std::string> lines;
  for (const LogEntry& e : host.log) {
    EXPECT_EQ(e.type, "Corvane");
    lines.push_back(e.text);
  }
  EXPECT_EQ(lines, c.log);
}

const std::string kGridCommand = "Frame.name=visible|Form.name=status|I12.src=/Corvane/led-red.gif|";

INSTANTIATE_TEST_SUITE_P(
    Table, HiddenFrameCases,
    ::testing::ValuesIn(std::vector<Case>{
        Case{"EmptyCommandStillPolls", "", 10, "y", "", "", Page("", Timers("10000", "20000"), "", PollForm("y")), {}},
        Case{"GridPoll", kGridCommand, 10, "y", "", "",
             Page(kGridCommand, Timers("10000", "20000"), "", PollForm("y")), {}},
        Case{"ClickAnswerHasNoTimers", kGridCommand, 0, "x", "", "", Page(kGridCommand, "", "", PollForm("x")), {}},
        Case{"NegativeIntervalIsThirty", "", -5, "y", "", "", Page("", Timers("30000", "60000"), "", PollForm("y")),
             {}},
        Case{"MostNegativeIntervalIsThirty", "", INT32_MIN, "y", "", "",
             Page("", Timers("30000", "60000"), "", PollForm("y")), {}},
        Case{"LargestIntervalThatFits", "", 1073741, "y", "", "",
             Page("", Timers("1073741000", "2147482000"), "", PollForm("y")), {}},
        Case{"SecondTimerOverflows", "", 1073742, "y", "", "", Page("", Timers("1073742000", ""), "", PollForm("y")),
             {" HiddenFrame 106  Line 120 Overflow"}},
        Case{"BothTimersOverflow", "", 2147484, "y", "", "", Page("", "", "", PollForm("y")),
             {" HiddenFrame 106  Line 110 Overflow", " HiddenFrame 106  Line 120 Overflow"}},
        Case{"FrameValueAddsAField", "", 0, "y", "", "visible", Page("", "", "", PollForm("y", "visible")), {}},
        Case{"TriggerWithAttributesOnly", "", 0, "x", "action='/x.asp' target='main'", "",
             Page("", "", "document.triggerForm0.submit();",
                  PollForm("x") +
                      "<form NAME='triggerForm0' METHOD='get' action='/x.asp' target='main'><input type='hidden' "
                      "name='ClientAction' value='yes'></form>"),
             {}},
        Case{"TriggerWithActionAndFrame", "", 0, "x", "action='/x.asp',,refresh,,visible", "",
             Page("", "", "document.triggerForm0.submit();",
                  PollForm("x") +
                      "<form NAME='triggerForm0' METHOD='get' action='/x.asp'><input type='hidden' "
                      "name='ClientAction' value='refresh'><input type='hidden' name='Frame' "
                      "value='visible'></form>"),
             {}},
        Case{"TwoTriggersTrimmedExtraPartIgnored", "", 0, "x", "  action='/a.asp'  ,, go ,, top ,, extra|target='t'",
             "",
             Page("", "", "document.triggerForm0.submit();document.triggerForm1.submit();",
                  PollForm("x") +
                      "<form NAME='triggerForm0' METHOD='get' action='/a.asp'><input type='hidden' "
                      "name='ClientAction' value='go'><input type='hidden' name='Frame' value='top'></form>"
                      "<form NAME='triggerForm1' METHOD='get' target='t'><input type='hidden' "
                      "name='ClientAction' value='yes'></form>"),
             {}},
        Case{"TriggerWithEmptyActionPart", "", 0, "x", "a,,", "",
             Page("", "", "document.triggerForm0.submit();",
                  PollForm("x") +
                      "<form NAME='triggerForm0' METHOD='get' a><input type='hidden' name='ClientAction' "
                      "value=''></form>"),
             {}},
        // A command cannot end its script string or the script element.
        Case{"CommandIsEscapedForItsScriptString", "I1.alt=say \"hi\" \\ </script>|", 0, "x", "", "",
             Page("I1.alt=say \\x22hi\\x22 \\x5C \\x3C/script>|", "", "", PollForm("x")), {}},
        // Form values cannot end their attribute.
        Case{"FormValuesAreEscaped", "", 0, "a'b", "x,,c'd,,e<f", "f'g",
             Page("", "", "document.triggerForm0.submit();",
                  "<form NAME='hiddenForm' METHOD='get'><input type='hidden' name='ClientAction' "
                  "value='a&#39;b'><input type='hidden' name='Frame' value='f&#39;g'></form>"
                  "<form NAME='triggerForm0' METHOD='get' x><input type='hidden' name='ClientAction' "
                  "value='c&#39;d'><input type='hidden' name='Frame' value='e&lt;f'></form>"),
             {}}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(HiddenFrameTest, ApostropheMarkerAndOrdinaryValuesPassUnchanged) {
  FakeHost host;
  PluginState st;
  st.host.hs = host.hs();
  const std::string command = "Frame.name=visible|I1.alt=John^s|I2.src=/a.gif?x=1&y=2|I3.src=/b.gif";
  const std::string page = HiddenFrame(st, command, 0, "x", "", "");
  EXPECT_NE(page.find("var command=\"" + command + "\";"), std::string::npos);
}

TEST(HiddenFrameTest, FailingLogIsPassedOn) {
  // Without a host the log entry of an overflow cannot be written.
  PluginState st;
  EXPECT_THROW(HiddenFrame(st, "", 2147484, "y", "", ""), automation::Error);
  EXPECT_NO_THROW(HiddenFrame(st, "", 10, "y", "", ""));
}

// The page's position goes last into the poll form; without one the form
// is as before.
TEST(HiddenFrameTest, PositionFieldFollowsTheOtherFields) {
  FakeHost host;
  PluginState st;
  st.host.hs = host.hs();
  EXPECT_EQ(HiddenFrame(st, "", 0, "y", "", "visible", "42"),
            Page("", "", "",
                 "<form NAME='hiddenForm' METHOD='get'><input type='hidden' name='ClientAction' value='y'>"
                 "<input type='hidden' name='Frame' value='visible'><input type='hidden' name='Seen' value='42'>"
                 "</form>"));
  EXPECT_EQ(HiddenFrame(st, "", 0, "y", "", "", ""),
            Page("", "", "", "<form NAME='hiddenForm' METHOD='get'><input type='hidden' name='ClientAction' "
                             "value='y'></form>"));
  EXPECT_TRUE(host.log.empty());
}

}  // namespace
}  // namespace corvane::update
