// The device screen: the whole page text, the setup form's stored values,
// the poll delay, escaping of device names and settings, and failures.
#include "grid/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "grid/refresh.h"
#include "platform/platform.h"
#include "support/fake_host.h"
#include "support/grid_world.h"
#include "support/layered_platform.h"
#include "support/pages.h"
#include "util/fast_string.h"

namespace corvane::grid {
namespace {

using automation::Args;
using automation::FunctionObject;
using automation::MakeRef;
using testing::FakeHost;
using testing::LogEntry;
using testing::pages::LedCell;

using Cell = testing::TableCell;

void FillTable(DeviceTable& t, const std::vector<std::string>& houses, const std::vector<int32_t>& units,
               const std::vector<Cell>& cells) {
  testing::LayTable(t, houses, units, cells);
}

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    st.host.hs = host.hs();
    st.request.PageBuffer = std::make_unique<util::FastString>();
    st.settings.BackgroundColor = "black";
    st.settings.RefreshSeconds = 10;
    host.SetIni("Corvane.ini", "General", "Server", "192.168.0.2");
    st.chrome.HostVersionLevel = 1;
  }

  std::string Page() const { return st.request.PageBuffer->Value(); }

  testing::FixedClock clock{automation::Date{45353.5}};  // 3/2/2024 12:00:00 PM
  FakeHost host;
  PluginState st;
  RequestContext req;
};

const std::string kScript = testing::pages::ScreenScript("10000");

// The built-in page header of the device screen on a host without web
// settings or include files.
std::string Header(const std::string& title) { return testing::pages::BuiltInHeader(title, "black"); }

TEST_F(ScreenTest, WholePageForTwoRowsAndThreeColumns) {
  FillTable(st.grid, {"A", "q"}, {1, 2, 12},
            {{"A1:Kitchen Lamp", 2}, {"A2", 1}, {"A12:Hall Light", 3}, {"q1:Porch Lamp", 4}, {"q2", 1}, {"q12", 0}});
  BuildScreen(st, req);

  const std::string th = "<td class=\"TABLEHEADER\" align=\"center\" >";
  const std::string expected =
      Header("<font color='gray'>Device Status and Control</font>") + kScript + "<div><center><table><tr>" + th + "</td>" + th +
      "<font color='#FFFFFF'>1</font></td>" + th + "<font color='#FFFFFF'>2</font></td>" + th +
      "<font color='#FFFFFF'>12</font></td>" + "</tr><tr>" + th + "<font color='#FFFFFF'>A</font></td>" +
      LedCell(0, "A1:Kitchen Lamp", "led-green.gif") + LedCell(1, "A2", "led-blue.gif") +
      LedCell(2, "A12:Hall Light", "led-red.gif") + "</tr><tr>" + th + "<font color='#FFFFFF'>'</font></td>" +
      LedCell(3, "q1:Porch Lamp", "led-yellow.gif") + LedCell(4, "q2", "led-blue.gif") +
      LedCell(5, "q12", "led-ltBlue.gif") + "</tr></table>" +
      "<br><form method = 'post'><Table width='600' border='5' frame='box'><tr>" +
      "<td class=\"TABLEHEADER\" colspan=\"3\" align=\"Center\" >Setup Options</td>" + "</tr><tr>" +
      "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" ><input type='submit' name='Save' value ='Save "
      "Setup'></td>" +
      "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" >Use Extrenal HTML Includes&nbsp;<input "
      "type='checkbox' value='1' name='Compatibility'></td>" +
      "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" >Show In Menu&nbsp;<input type='checkbox' "
      "value='1' name='ShowInMenu' checked></td>" +
      "</tr><tr>" +
      "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" >Web Server IP&nbsp;<input type='text' size='20' "
      "name='Server' value ='192.168.0.2'></td>" +
      "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" >Background Color&nbsp;<input type='text' "
      "size='10' name='Background' value ='black'></td>" +
      "<td class=\"TABLEROWODD\" colspan=\"1\" align=\"Center\" >Refresh&nbsp;<input type='text' size='5' "
      "name='Refresh' value ='10'></td>" +
      "</tr></table></form></center></div>" +
      "<form name='poll' target='poll' method='get' action='\\Corvane\\Corvane.asp'><input type='hidden' "
      "name='ClientAction' value='x'><input type='hidden' name='Seen' value='0'></form>" +
      "<form name='hidden' target='hidden' method='get' action='\\Corvane\\Corvane.asp'><input type='hidden' "
      "name='ClientAction' value='z'><input type='hidden' name='Seen' value='0'></form>" +
      "</BODY></HTML>";
  EXPECT_EQ(Page(), expected);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(ScreenTest, RefreshNeededShowsTheRebuildButtonOnly) {
  FillTable(st.grid, {}, {}, {});
  st.settings.PropertiesRefreshNeeded = true;
  BuildScreen(st, req);
  const std::string page = Page();
  EXPECT_NE(page.find("<title> - <font color='gray'>Device Status and Control (Device Properties Refresh "
                      "Needed)</font></title>"),
            std::string::npos);
  EXPECT_NE(page.find("<input type='submit' name='Rebuild' value ='Rebuild Grid'>"), std::string::npos);
  EXPECT_EQ(page.find("name='Save'"), std::string::npos);
  // An empty table: the corner cell alone, no rows.
  EXPECT_NE(page.find("<div><center><table><tr><td class=\"TABLEHEADER\" align=\"center\" ></td></tr></table>"),
            std::string::npos);
}

TEST_F(ScreenTest, CheckboxesFollowTheStoredTextExactly) {
  struct Case {
    const char* compatibility;  // nullptr: key absent
    const char* show_in_menu;
    bool compatibility_checked;
    bool show_in_menu_checked;
  } cases[] = {
      {nullptr, nullptr, false, true},  {"1", "1", true, true},        {"True", "-1", false, false},
      {"\"1\"", "0", true, false},      {" 1", "1 ", false, false},    {"", "", false, false},
  };
  FillTable(st.grid, {}, {}, {});
  for (const Case& c : cases) {
    FakeHost h;
    st.host.hs = h.hs();
    if (c.compatibility) h.SetIni("Corvane.ini", "General", "Compatibility", c.compatibility);
    if (c.show_in_menu) h.SetIni("Corvane.ini", "General", "ShowInMenu", c.show_in_menu);
    st.request.PageBuffer->Reset();
    BuildScreen(st, req);
    const std::string page = Page();
    SCOPED_TRACE(std::string(c.compatibility ? c.compatibility : "(absent)") + " / " +
                 (c.show_in_menu ? c.show_in_menu : "(absent)"));
    EXPECT_EQ(page.find("name='Compatibility' checked>") != std::string::npos, c.compatibility_checked);
    EXPECT_EQ(page.find("name='Compatibility'>") != std::string::npos, !c.compatibility_checked);
    EXPECT_EQ(page.find("name='ShowInMenu' checked>") != std::string::npos, c.show_in_menu_checked);
    EXPECT_EQ(page.find("name='ShowInMenu'>") != std::string::npos, !c.show_in_menu_checked);
  }
}

TEST_F(ScreenTest, FormShowsStoredSettingsNotTheInMemoryOnes) {
  FillTable(st.grid, {}, {}, {});
  st.settings.BackgroundColor = "navy";
  st.settings.RefreshSeconds = 5;
  host.SetIni("Corvane.ini", "General", "Background", "\"teal\"");
  host.SetIni("Corvane.ini", "General", "Refresh", "15");
  BuildScreen(st, req);
  const std::string page = Page();
  EXPECT_NE(page.find("bgcolor='navy'>"), std::string::npos);
  EXPECT_NE(page.find("  setTimeout(\"document.poll.submit()\",5000);\r\n"), std::string::npos);
  EXPECT_NE(page.find("name='Background' value ='teal'>"), std::string::npos);
  EXPECT_NE(page.find("name='Refresh' value ='15'>"), std::string::npos);
}

TEST_F(ScreenTest, AbsentServerShowsTheLoopbackName) {
  FakeHost h;
  st.host.hs = h.hs();
  FillTable(st.grid, {}, {}, {});
  BuildScreen(st, req);
  EXPECT_NE(Page().find("name='Server' value ='" + platform::Current().LoopbackHostName() + "'>"),
            std::string::npos);
  EXPECT_NE(Page().find("name='Background' value ='black'>"), std::string::npos);
  EXPECT_NE(Page().find("name='Refresh' value ='10'>"), std::string::npos);
}

TEST_F(ScreenTest, PollDelayAndItsOverflow) {
  struct Case {
    int32_t seconds;
    const char* line;  // nullptr: left out
  } cases[] = {
      {0, "  setTimeout(\"document.poll.submit()\",0);\r\n"},
      {10, "  setTimeout(\"document.poll.submit()\",10000);\r\n"},
      {2147483, "  setTimeout(\"document.poll.submit()\",2147483000);\r\n"},
      {-2147483, "  setTimeout(\"document.poll.submit()\",-2147483000);\r\n"},
      {2147484, nullptr},
      {-2147484, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    st.settings.RefreshSeconds = c.seconds;
    st.request.PageBuffer->Reset();
    host.log.clear();
    WriteJavaScript(st);
    const std::string script = Page();
    if (c.line) {
      EXPECT_NE(script.find("function delayedSubmit() {\r\n" + std::string(c.line) + "}\r\n"), std::string::npos);
      EXPECT_TRUE(host.log.empty());
    } else {
      EXPECT_NE(script.find("function delayedSubmit() {\r\n}\r\n</SCRIPT>\r\n"), std::string::npos);
      EXPECT_EQ(host.log, (std::vector<LogEntry>{{"Corvane", "WriteJavaScript Line 80 Overflow"}}));
    }
  }
}

TEST_F(ScreenTest, HostileDeviceNamesAreEscapedForEachPlace) {
  FillTable(st.grid, {"A"}, {1, 2},
            {{"A1:Kitchen O'Brien's \"Big\" Lamp <2>", 2}, {"A2:Den 50% & \\back\\ </td>", 3}});
  BuildScreen(st, req);
  const std::string page = Page();
  EXPECT_NE(page.find("<td align='center'><a onMouseOver=\"window.status='A1:Kitchen O\\x27Brien\\x27s "
                      "\\x22Big\\x22 Lamp \\x3C2\\x3E'\" onMouseOut=\"window.status=' '\" "
                      "href=\"javascript:SubmitHidden('A1:Kitchen O\\x27Brien\\x27s \\x22Big\\x22 Lamp "
                      "\\x3C2\\x3E','I0')\"><img name='I0' border='0' src='/Corvane/led-green.gif' alt='A1:Kitchen "
                      "O&#39;Brien&#39;s &quot;Big&quot; Lamp &lt;2&gt;'></a></td>"),
            std::string::npos);
  EXPECT_NE(page.find("SubmitHidden('A2:Den 50\\x25 \\x26 \\x5Cback\\x5C \\x3C/td\\x3E','I1')"), std::string::npos);
  EXPECT_NE(page.find("alt='A2:Den 50% &amp; \\back\\ &lt;/td&gt;'"), std::string::npos);
  EXPECT_EQ(page.find("</td>','I1'"), std::string::npos);
}

// A NUL or another control character of a device name never reaches the
// alt attribute raw; the script strings escape them too.
TEST_F(ScreenTest, ControlCharactersOfANameAreEscapedInTheAltText) {
  FillTable(st.grid, {"A"}, {1}, {{std::string("A1:Nul\0Tab\tEnd\x1B", 15), 2}});
  BuildScreen(st, req);
  const std::string page = Page();
  EXPECT_NE(page.find("window.status='A1:Nul\\x00Tab\\x09End\\x1B'"), std::string::npos);
  EXPECT_NE(page.find("alt='A1:Nul&#x00;Tab&#x09;End&#x1B;'></a></td>"), std::string::npos);
  EXPECT_EQ(page.find('\0'), std::string::npos);
  EXPECT_EQ(page.find('\x1B'), std::string::npos);
}

TEST_F(ScreenTest, HostileSettingsAreEscaped) {
  FillTable(st.grid, {}, {}, {});
  st.settings.BackgroundColor = "x' onclick='alert(1)',,evil";
  host.SetIni("Corvane.ini", "General", "Server", "a'b<c>&d\"e");
  host.SetIni("Corvane.ini", "General", "Background", "rgb(0,0,0)");
  host.SetIni("Corvane.ini", "General", "Refresh", "1' autofocus='");
  BuildScreen(st, req);
  const std::string page = Page();
  // The body attribute cannot end its quote, nor split the header parameters.
  EXPECT_NE(page.find("<body OnLoad='delayedSubmit()' bgcolor='x&#39; onclick=&#39;alert(1)&#39;,&#44;evil'>"),
            std::string::npos);
  EXPECT_NE(page.find("<link rel=\"stylesheet\""), std::string::npos);
  // Double quotes are removed from stored values before they are shown.
  EXPECT_NE(page.find("name='Server' value ='a&#39;b&lt;c&gt;&amp;de'>"), std::string::npos);
  EXPECT_NE(page.find("name='Background' value ='rgb(0,0,0)'>"), std::string::npos);
  EXPECT_NE(page.find("name='Refresh' value ='1&#39; autofocus=&#39;'>"), std::string::npos);
}

TEST_F(ScreenTest, ImageNamesRunRowByRow) {
  std::vector<Cell> cells;
  for (const char* h : {"B", "C"})
    for (int u : {3, 4, 5}) cells.push_back({std::string(h) + std::to_string(u), 1});
  FillTable(st.grid, {"B", "C"}, {3, 4, 5}, cells);
  BuildScreen(st, req);
  const std::string page = Page();
  size_t at = 0;
  for (int n = 0; n < 6; ++n) {
    size_t next = page.find("<img name='I" + std::to_string(n) + "'", at);
    ASSERT_NE(next, std::string::npos) << n;
    EXPECT_EQ(page.find("alt='" + cells[n].text + "'", next), page.find("alt='", next));
    at = next;
  }
  EXPECT_EQ(page.find("name='I6'"), std::string::npos);
  EXPECT_NE(page.find("<font color='#FFFFFF'>C</font></td>" + LedCell(3, "C3", "led-blue.gif")),
            std::string::npos);
}

TEST_F(ScreenTest, TouchScreenCellsUseTheFontForm) {
  FillTable(st.grid, {"A"}, {1}, {{"A1", 1}});
  st.chrome.TouchScreenClient = true;
  BuildScreen(st, req);
  EXPECT_NE(Page().find("<td bgcolor=\"#63639C\" align=\"center\" ><font face=\"Verdana, Arial, sans-serif\" "
                        "size=\"2\" color=\"#FFFFFF\"><b><font color='#FFFFFF'>1</font></b></font></td>"),
            std::string::npos);
}

TEST_F(ScreenTest, ExternalIncludesUseTheScriptHost) {
  FillTable(st.grid, {"A"}, {1}, {{"A1", 1}});
  st.settings.UseExternalIncludes = true;
  std::vector<std::string> runs;
  auto script = MakeRef<FunctionObject>("ScriptControl");
  script->On("Run", [&runs](Args a) {
    std::string call = a[0].ToString();
    for (size_t i = 1; i < a.size(); ++i) call += "|" + a[i].ToString();
    runs.push_back(call);
    return Variant("[" + call + "]");
  });
  st.script.ScriptHost = Variant(script);
  BuildScreen(st, req);
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[0],
            "CustomHeader|<font color='gray'>Device Status and Control</font>,,OnLoad='delayedSubmit()' "
            "bgcolor='black',,nostyle");
  EXPECT_EQ(runs[1], "FormatCell||TABLEHEADER||center");
  EXPECT_EQ(runs[2], "FormatCell|<font color='#FFFFFF'>1</font>|TABLEHEADER||center");
  EXPECT_EQ(runs[4], "FormatCell|Setup Options|TABLEHEADER|3|Center");
  EXPECT_EQ(Page().rfind("[CustomHeader|", 0), 0u);
  EXPECT_TRUE(host.log.empty());
}

// Whatever the script host cannot give comes from the built-in chrome,
// started for it: the same page as without "Compatibility", and one log
// entry.
TEST_F(ScreenTest, ExternalIncludesWithoutScriptHostFallBackToTheBuiltInChrome) {
  FillTable(st.grid, {"A"}, {1}, {{"A1", 1}});
  req = RequestContext(testing::MakeRequest({}, {}, {{"REMOTE_ADDR", "192.168.1.20"}}), testing::MakeResponse());
  st.chrome.HostVersionLevel = 0;  // set by the built-in start
  st.settings.UseExternalIncludes = true;
  host.SetIni("Corvane.ini", "General", "Compatibility", "1");
  BuildScreen(st, req);
  testing::pages::Screen expected;
  expected.units = {"1"};
  expected.rows = {{"A", {{"A1", testing::pages::kLedBlue}}}};
  expected.compatibility = true;
  expected.server = "192.168.0.2";
  EXPECT_EQ(Page(), testing::pages::ScreenPage(expected));
  EXPECT_EQ(host.log, (std::vector<LogEntry>{{"Corvane", "HTMLCustomHeader Line 10 Object required"}}));
}

// A script host without a FormatCell procedure: the header comes from the
// script, every cell from the built-in chrome.
TEST_F(ScreenTest, MissingScriptProcedureFallsBackForEachCell) {
  FillTable(st.grid, {"A"}, {1}, {{"A1", 1}});
  req = RequestContext(testing::MakeRequest({}, {}, {{"REMOTE_ADDR", "192.168.1.20"}}), testing::MakeResponse());
  st.settings.UseExternalIncludes = true;
  auto script = MakeRef<FunctionObject>("ScriptControl");
  script->On("Run", [](Args a) -> Variant {
    if (a[0].ToString() == "CustomHeader") return Variant("<html><body>");
    throw automation::Error(13, "Type mismatch: 'FormatCell'");
  });
  st.script.ScriptHost = Variant(script);
  BuildScreen(st, req);
  testing::pages::Screen expected;
  expected.units = {"1"};
  expected.rows = {{"A", {{"A1", testing::pages::kLedBlue}}}};
  expected.server = "192.168.0.2";
  EXPECT_EQ(Page(), "<html><body>" + testing::pages::ScreenBody(expected));
  EXPECT_EQ(host.log, (std::vector<LogEntry>{{"Corvane", "HTMLFormatCell Line 10 Type mismatch: 'FormatCell'"}}));
}

TEST_F(ScreenTest, FailingSettingReadsLeaveTheFieldsEmpty) {
  FillTable(st.grid, {}, {}, {});
  host.failing.insert("getinisetting");
  BuildScreen(st, req);
  const std::string page = Page();
  EXPECT_NE(page.find("name='Compatibility'>"), std::string::npos);
  EXPECT_NE(page.find("name='ShowInMenu'>"), std::string::npos);
  EXPECT_NE(page.find("name='Server' value =''>"), std::string::npos);
  // The page header's own reads fail too (logged under its label).
  std::vector<std::string> screen;
  for (const auto& e : host.log)
    if (e.text.rfind("BuildScreen", 0) == 0) screen.push_back(e.text);
  EXPECT_EQ(screen.size(), 5u);
  EXPECT_EQ(screen.at(0), "BuildScreen Line 180 Fake host failure in GetIniSetting");
  EXPECT_NE(page.find("</BODY></HTML>"), std::string::npos);
}

TEST_F(ScreenTest, NoPageBufferOrNoTableIsLoggedNotFatal) {
  st.grid = DeviceTable{};  // released: no row or column tables
  BuildScreen(st, req);
  EXPECT_NE(Page().find("<table><tr><td class=\"TABLEHEADER\" align=\"center\" ></td></tr></table>"),
            std::string::npos);
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0].text, "BuildScreen Line 70 Object variable not set");
  EXPECT_EQ(host.log[1].text, "BuildScreen Line 90 Object variable not set");

  host.log.clear();
  st.request.PageBuffer.reset();
  EXPECT_NO_THROW(BuildScreen(st, req));
  EXPECT_GT(host.log.size(), 20u);
  EXPECT_EQ(host.log.back().text, "BuildScreen Line 330 Object variable not set");
}

TEST_F(ScreenTest, CellArraysShorterThanTheGridLogEachMissingCell) {
  FillTable(st.grid, {"A"}, {1, 2}, {{"A1", 2}});  // the second cell is missing
  BuildScreen(st, req);
  EXPECT_NE(Page().find(LedCell(0, "A1", "led-green.gif") + "</tr></table>"), std::string::npos);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0].text, "BuildScreen Line 120 Subscript out of range");
}

// The page carries the escaped text, and the raw text that the browser sends
// back on a click finds the device and switches it.
TEST(ScreenRoundTripTest, HostileDeviceNameIsFoundAndSwitched) {
  testing::GridWorld w({testing::Dev("A", "1", "Kitchen", "Lamp", 2),
                        testing::Dev("A", "3", "Den", "O'Brien's \"Big\" Lamp <2>", 3)});
  w.Build();
  w.NewPage();
  BuildScreen(w.st, w.req);
  const std::string raw = "A3:Den O'Brien's \"Big\" Lamp <2>";
  EXPECT_NE(w.Page().find("javascript:SubmitHidden('A3:Den O\\x27Brien\\x27s \\x22Big\\x22 Lamp \\x3C2\\x3E','I1')"),
            std::string::npos);
  EXPECT_NE(w.Page().find("alt='A3:Den O&#39;Brien&#39;s &quot;Big&quot; Lamp &lt;2&gt;'"), std::string::npos);

  w.req.set_action(raw);
  w.st.settings.FullRedrawNeeded = false;
  w.NewPage();
  DrawDeviceGrid(w.st, w.req);
  ASSERT_EQ(w.host.exec.size(), 1u);
  EXPECT_EQ(w.host.exec[0], std::make_tuple(std::string("A3"), std::string("on"), int16_t{100}));
}

TEST(ScreenFlagsTest, CheckedAttr) {
  EXPECT_EQ(CheckedAttr(true), " checked");
  EXPECT_EQ(CheckedAttr(false), "");
}

}  // namespace
}  // namespace corvane::grid
