// Cell formatting in both forms, and the two switches between the script
// host and the built-in chrome.
#include "chrome/format_cell.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "chrome/custom_header.h"
#include "chrome/html_switches.h"
#include "support/fake_host.h"

namespace corvane::chrome {
namespace {

using automation::Args;
using automation::FunctionObject;
using automation::MakeRef;
using testing::LogEntry;

// One table row: the four texts go to FormatCell as they stand, touch picks the form, and expected
// is the entire returned markup. An empty colspan or align means that the attribute must be
// absent, not present with an empty value.
struct CellCase {
  bool touch;
  const char* text;
  const char* cls;
  const char* colspan;
  const char* align;
  const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CellCase. A failing row is then named by form, class and text instead of by the bytes of the
// struct.
void PrintTo(const CellCase& c, std::ostream* os) {
  *os << (c.touch ? "font form: " : "class form: ") << c.cls << " '" << c.text << "'";
}

class FormatCellCases : public ::testing::TestWithParam<CellCase> {};

TEST_P(FormatCellCases, ExactMarkup) {
  const CellCase& c = GetParam();
  testing::FakeHost host;
  PluginState st;
  st.host.hs = host.hs();
  // This flag alone decides between the two forms; the rest of the chrome state keeps its
  // defaults.
  st.chrome.TouchScreenClient = c.touch;
  EXPECT_EQ(FormatCell(st, c.text, c.cls, c.colspan, c.align), c.expected);
  // Formatting a cell must not log, not even for an unknown class or an empty text.
  EXPECT_TRUE(host.log.empty());
}

// The class form copies the class name in the case it was given. The font form drops it and picks
// a colour without regard to case, so TABLEROWODD and tablerowodd both give #C0C0C0; the header
// and column classes also turn the text white and bold. Each attribute brings its own trailing
// blank, hence the blank before the closing bracket. Text goes in unescaped, which lets a cell
// hold an input or font tag.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatCellCases,
    ::testing::ValuesIn(std::vector<CellCase>{
        CellCase{false, "Setup Options", "TABLEHEADER", "3", "Center",
                 "<td class=\"TABLEHEADER\" colspan=\"3\" align=\"Center\" >Setup Options</td>"},
        CellCase{false, "", "TABLEHEADER", "", "center", "<td class=\"TABLEHEADER\" align=\"center\" ></td>"},
        CellCase{false, "T", "X", "", "", "<td class=\"X\" >T</td>"},
        CellCase{false, "T", "tablerowodd", "1", "", "<td class=\"tablerowodd\" colspan=\"1\" >T</td>"},
        CellCase{false, "<input type='submit' name='Save'>", "TABLEROWODD", "1", "Center",
                 "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" ><input type='submit' "
                 "name='Save'></td>"},
        CellCase{true, "Setup Options", "TABLEHEADER", "3", "Center",
                 "<td bgcolor=\"#63639C\" colspan=\"3\" align=\"Center\" ><font face=\"Verdana, Arial, "
                 "sans-serif\" size=\"2\" color=\"#FFFFFF\"><b>Setup Options</b></font></td>"},
        CellCase{true, "T", "TABLEROWODD", "1", "Center",
                 "<td bgcolor=\"#C0C0C0\" colspan=\"1\" align=\"Center\" ><font face=\"Verdana, Arial, "
                 "sans-serif\" size=\"2\" color=\"#000000\">T</font></td>"},
        CellCase{true, "T", "tablerowodd", "1", "Center",
                 "<td bgcolor=\"#C0C0C0\" colspan=\"1\" align=\"Center\" ><font face=\"Verdana, Arial, "
                 "sans-serif\" size=\"2\" color=\"#000000\">T</font></td>"},
        CellCase{true, "", "TABLEHEADER", "", "",
                 "<td bgcolor=\"#63639C\" ><font face=\"Verdana, Arial, sans-serif\" size=\"2\" "
                 "color=\"#FFFFFF\"><b></b></font></td>"},
        CellCase{true, "", "TableRowEven", "", "",
                 "<td bgcolor=\"#949494\" ><font face=\"Verdana, Arial, sans-serif\" size=\"2\" "
                 "color=\"#000000\"></font></td>"},
        CellCase{true, "C", "TABLECOLUMN", "", "left",
                 "<td bgcolor=\"#31639C\" align=\"left\" ><font face=\"Verdana, Arial, sans-serif\" size=\"2\" "
                 "color=\"#FFFFFF\"><b>C</b></font></td>"},
        CellCase{true, "<font color='#FFFFFF'>A</font>", "TABLECELLCUSTOM", "2", "",
                 "<td bgcolor=\"#000000\" colspan=\"2\" ><font face=\"Verdana, Arial, sans-serif\" size=\"2\" "
                 "color=\"#FFFFFF\"><font color='#FFFFFF'>A</font></font></td>"},
        // A class outside the table: a plain cell.
        CellCase{true, "T", "OTHER", "1", "center", "<td colspan=\"1\" align=\"center\" >T</td>"}}));

class ChromeTest : public ::testing::Test {
 protected:
  ChromeTest() { st.host.hs = host.hs(); }
  // Stands before st, so it is built first and destroyed last, and the handle kept in the state
  // does not outlive its host.
  testing::FakeHost host;
  PluginState st;
  RequestContext req;
};

TEST_F(ChromeTest, SwitchesUseTheBuiltInChromeByDefault) {
  EXPECT_EQ(HTMLFormatCell(st, "x", "TABLEHEADER", "", "center"), "<td class=\"TABLEHEADER\" align=\"center\" >x</td>");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The argument splits at the double comma, and "T,,b" gives the title T.
  EXPECT_EQ(HTMLCustomHeader(st, req, Variant("T,,b")).rfind("<html><head><title> - T</title>", 0), 0u);
}

TEST_F(ChromeTest, SwitchesRunTheHostScriptsWithExternalIncludes) {
  st.settings.UseExternalIncludes = true;
  std::vector<std::vector<Variant>> runs;
  auto script = MakeRef<FunctionObject>("ScriptControl");
  // The fake script keeps the arguments of each run, so the test can check both what was sent and
  // how often.
  script->On("Run", [&runs](Args a) {
    runs.emplace_back(a.begin(), a.end());
    return Variant(int32_t{42});  // converted to text
  });
  st.script.ScriptHost = Variant(script);
  EXPECT_EQ(HTMLFormatCell(st, "t", "c", "s", "a"), "42");
  EXPECT_EQ(HTMLCustomHeader(st, req, Variant("p,,q")), "42");
  ASSERT_EQ(runs.size(), 2u);
  // The procedure name goes first, then the arguments in the order of the C++ call.
  EXPECT_EQ(runs[0], (std::vector<Variant>{"FormatCell", "t", "c", "s", "a"}));
  // The header argument reaches the script in one piece; the switch does not split it at the
  // double comma.
  EXPECT_EQ(runs[1], (std::vector<Variant>{"CustomHeader", "p,,q"}));
}

// What the script host cannot give comes from the built-in chrome, started
// when the header falls back (its web settings read); the first failure of a
// request is logged, the later ones are not.
TEST_F(ChromeTest, SwitchesFallBackToTheBuiltInChromeWhenTheScriptFails) {
  req = RequestContext(testing::MakeRequest({}, {}, {{"REMOTE_ADDR", "10.0.0.1"}}), testing::MakeResponse());
  // The check of RowStyle further down looks for this value, which shows that the fallback has
  // read the web settings.
  host.SetIni("web_settings.ini", "Settings", "rowstyle", "Link");
  // The switches' own entries (the built-in header logs what it cannot read
  // on this bare host under its own label).
  auto switch_log = [&] {
    std::vector<std::string> lines;
    // Both switches log under their function names, which start with HTML, so the prefix separates
    // their entries from the rest.
    for (const LogEntry& e : host.log)
      if (e.text.rfind("HTML", 0) == 0) lines.push_back(e.text);
    return lines;
  };
  st.settings.UseExternalIncludes = true;  // no script host
  // Called first, so its failure is the one that gets logged. The header call after it also finds
  // no script host, but by then ScriptFailureLogged is set and the switch stays silent.
  EXPECT_EQ(HTMLFormatCell(st, "t", "c", "s", "a"), "<td class=\"c\" colspan=\"s\" align=\"a\" >t</td>");
  EXPECT_EQ(HTMLCustomHeader(st, req, Variant("p")).rfind("<html><head><title> - p</title>", 0), 0u);
  EXPECT_EQ(switch_log(), (std::vector<std::string>{"HTMLFormatCell Line 10 Object required"}));
  EXPECT_TRUE(st.request.ScriptFailureLogged);
  EXPECT_EQ(st.chrome.RowStyle, "Link");
  EXPECT_FALSE(st.chrome.TouchScreenClient);

  // The next request logs its first failure again.
  st.request.ScriptFailureLogged = false;
  host.log.clear();
  auto script = MakeRef<FunctionObject>("ScriptControl");
  // Here the script host exists and the procedure itself fails, with the error whose text is Type
  // mismatch. The fallback has to cover this case as well as the absent host.
  script->On("Run", [](Args) -> Variant { throw automation::Error(13); });
  st.script.ScriptHost = Variant(script);
  // The calls come in the other order than above: the header fails first and gives the single
  // entry its name, and the cell's failure is the silent one.
  const std::string header = HTMLCustomHeader(st, req, Variant("p,,q"));
  EXPECT_EQ(header.rfind("<html><head><title> - p</title>", 0), 0u);
  // The part after the double comma goes into the body tag as it is.
  EXPECT_NE(header.find("<body q>"), std::string::npos);
  EXPECT_EQ(HTMLFormatCell(st, "t", "c", "", ""), "<td class=\"c\" >t</td>");
  EXPECT_EQ(switch_log(), (std::vector<std::string>{"HTMLCustomHeader Line 10 Type mismatch"}));
  // A script error that was handled by falling back must not stay pending in the state.
  EXPECT_FALSE(st.err.pending);
}

}  // namespace
}  // namespace corvane::chrome
