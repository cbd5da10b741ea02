// The page header: golden texts of the string form (as the device screen
// calls it) and of the array form, for ordinary and touch-screen clients,
// then the header's rules one by one.
#include "chrome/custom_header.h"

#include <gtest/gtest.h>

#include "chrome_fakes.h"

namespace corvane::chrome {
namespace {

using testing::ChromeFixture;
using testing::FakeMenuDb;

// The string form parts its fields with ",,": the title, the attributes copied into the body tag,
// an empty field and "nostyle". With this call the page links styleNoBody.css; the other calls in
// these tests that check the stylesheet get /style.css.
constexpr const char* kDeviceScreen =
    "<font color='gray'>Device Status and Control</font>,,OnLoad='delayedSubmit()' bgcolor='black',,nostyle";

// Supplies the files, settings and menu row that an ordinary header draws on, so that a complete
// header can be compared as one text and any log entry stands out. Tests change single values
// after construction and before the call.
struct HeaderFixture : ChromeFixture {
  HeaderFixture() {
    host.SetIni("settings.ini", "Settings", "gWebPageTitle", "Home");
    host.SetIni("WeatherData.ini", "WeatherCom_CurrentData", "Temp", "71");
    File("\\html\\meta.htm", "<meta name=\"m\">");
    File("\\html\\head.htm", "<div>head</div>");
    File("\\html\\links.htm", "<p>links</p>");
    File("\\html\\javascript\\clock.js", "<script>clock()</script>");
    // The placeholder is replaced by the ticker's contents, which gives kTicker or, when the array
    // form brings its own texts, a script made from those.
    File("\\html\\javascript\\page_scroll.js", "<script>(******REPLACE_PAGESCROLL******)</script>");
    File("\\html\\images\\blank.gif", "GIF89a");
    // The bar between the two placeholders survives into kSlideIn, where it marks the end of the
    // preferences and the start of the menu items.
    File("\\html\\includes\\ssmitems.txt", "<script>(******REPLACE_SSMPREFS******)|(******REPLACE_SSMITEMS******)</script>");
    host.SetIni("includes.ini", "header.asp", "linkslocation", "0");
    host.SetIni("includes.ini", "header.asp", "usePageScroll", "1");
    st.chrome.HostVersionLevel = 1;
    st.chrome.UseSecurity = "ENHANCED";
    st.chrome.UseSlideInMenu = "Yes";
    st.chrome.DbPath = "Data Source=menus.db";
    st.chrome.CurrentUser = "Kitchen";
    st.chrome.SecurityLevel = 10;
    // The Null columns come out as empty strings: ssmItems[0]=["Go","",""]. The fake database
    // answers with the first rule that matches, so rules a test adds later serve just the queries
    // this one does not.
    db.On("FROM MenuPOP LEFT JOIN", {{Variant(int32_t{1}), Variant("Go"), Variant::Null(), Variant::Null(),
                                       Variant::Null(), Variant(int32_t{1}), Variant(int32_t{1})}});
  }
  FakeMenuDb db;
};

// Follows directly after the body tag, and leads to the "pagecontent" anchor that closes the
// header.
constexpr const char* kSkipLink =
    "<table border=\"0\"><tr><td><a href=\"#pagecontent\"><img src=\"/images/cancel.gif\" height=1 border=0 width=1 "
    "alt=\"Jump to page content.\"></a></td></tr></table>";
// The fixture stores a current temperature but no high, low or forecast, so those places stay
// empty while their labels and degree signs remain.
constexpr const char* kTicker =
    "<script>wcontent[0]= \"<font class='pagescrolltext' > Currently:  Temp: 71&#176;F  Todays High: &#176;F   Todays "
    "Low: &#176;F</font>  \"; wcontent[1]= \"<font class='pagescrolltext' >Forecast for </font>  \"; wcontent[2]= "
    "\"<font class='pagescrolltext' >Forecast for </font>  \"; </script>";
constexpr const char* kSlideIn =
    "<script>YOffset=100;XOffset=0;staticYOffset=30;slideSpeed=0;waitTime=1500;menuIsStatic=\"yes\";menuWidth=150;"
    "menuCols=2;barLink=\"https://forums.homeseer.com/\";barWidth=20;barText=\"HomeSeer Forums\";linkTarget=\"_top\";"
    "linkBGColor=\"white\";linkOverBGColor=\"#FFFF99\";|ssmItems[0]=[\"Go\",\"\",\"\"];</script>";

// The expected logo bar at the fixed clock time. span is the number of cells in the second row,
// which the title row must stretch across: clock, date, clock script, sunrise, sunset, temperature
// and logo make 7, and a user cell makes 8.
std::string LogoBar(const std::string& title, int span, const std::string& user_cell) {
  return "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" summary=\"Logo Bar\"><tr><td colspan=\"" +
         std::to_string(span) + "\" class=\"pagetitle\">" + title +
         "</td></tr><tr class=\"logobar\"><td><img height=\"25\" src=\"/clock.gif\" alt=\"The time is 3/2/2024 2:05:09 "
         "PM\" align=\"absmiddle\" border=\"0\"></td><td>3/2/2024</td><td nowrap><script>clock()</script></td><td "
         "nowrap><img src=\"/sunrise.gif\" height=\"25\" alt=\"Sunrise is at 6:42 AM.\" align=\"absmiddle\" "
         "border=\"0\"> <b>Sunrise:</b> 6:42 AM</td><td nowrap><img src=\"/sunset.gif\" height=\"25\" alt=\"Sunset is at "
         "5:18 PM.\" align=\"absmiddle\" border=\"0\"> <b>Sunset:</b> 5:18 PM</td><td nowrap><b>Temp:</b> <img "
         "border=\"0\" align=\"absmiddle\" alt=\"Temperature is 71 degrees \" src=\"/weathericons/dewpoint/t71.gif\" "
         "></td>" +
         user_cell +
         "<td align=\"right\" colspan=\"1\"><a href=\"/stat\" target=\"_top\"><img alt=\"Link to HomeSeer Devices.\"  "
         "width=\"133\" height=\"25\" src=\"/kesmall.jpg\" border=\"0\"></a></td></tr></table>";
}

// The title's markup appears unescaped both in the title element and in the logo bar. With
// linkslocation "0" the links come after the ticker; the touch-screen test sets "1" and gets them
// before it.
TEST(CustomHeader, GoldenStringForm) {
  HeaderFixture f;
  Variant arg(kDeviceScreen);
  const std::string title = "<font color='gray'>Device Status and Control</font>";
  EXPECT_EQ(CustomHeader(f.st, f.req, arg),
            "<html><head><title>Home - " + title +
                "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"/Corvane/styleNoBody.css\"><meta "
                "HTTP-EQUIV=\"EXPIRES\" CONTENT=\"0\"><meta HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"><meta "
                "name=\"m\">" +
                kSlideIn + "</head><body OnLoad='delayedSubmit()' bgcolor='black'>" + kSkipLink + "<div>head</div>" +
                LogoBar(title, 8, "<td nowrap><b>User:</b> Kitchen</td>") + kTicker +
                "<p>links</p> <a name=\"pagecontent\"></a>");
  // The message indexes the first log entry, which is fine on an empty log because gtest evaluates
  // the streamed part just when the check fails.
  EXPECT_TRUE(f.host.log.empty()) << f.host.log[0].text;
}

// A touch-screen client gets the _touchscreen variants of the meta and links files, and a centred
// title in place of the logo bar. The slide-in menu is left out although the fixture turns it on.
TEST(CustomHeader, GoldenStringFormTouchScreen) {
  HeaderFixture f;
  f.st.chrome.TouchScreenClient = true;
  f.File("\\html\\meta_touchscreen.htm", "<meta name=\"t\">");
  f.File("\\html\\links_touchscreen.htm", "<p>touch links</p>");
  f.host.SetIni("includes.ini", "header.asp", "linkslocation", "1");
  Variant arg("Grid,,onload='x()'");
  EXPECT_EQ(CustomHeader(f.st, f.req, arg),
            "<html><head><title>Home - Grid</title><link rel=\"stylesheet\" type=\"text/css\" href=\"/style.css\"><meta "
            "HTTP-EQUIV=\"EXPIRES\" CONTENT=\"0\"><meta HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"><meta "
            "name=\"t\"></head><body onload='x()'>" +
                std::string(kSkipLink) +
                "<div>head</div><p>touch links</p><div align=\"center\"> </div><div "
                "align=\"center\"><strong>Grid</strong></div>" +
                kTicker + "<a name=\"pagecontent\"></a>");
}

// The array form takes its fields by position: 0 title, 1 body attributes, 2 background colour, 3
// background image, 5 links style, 6 refresh, 7 header text, 8 logo mode, 9 security, 10 hide
// title, 11 ticker texts parted by "|".
TEST(CustomHeader, GoldenArrayForm) {
  HeaderFixture f;
  f.host.SetIni("web_settings.ini", "Settings", "usesecurity", "BASIC");
  f.host.SetIni("web_settings.ini", "Settings", "logpagehits", "0");
  f.host.SetIni("includes.ini", "header.asp", "useAlerts", "0");
  // BASIC shows the user name in capitals. The expected &lt;ALICE&gt; also fixes the order:
  // capitals first, then escaping, or the entities themselves would be capitalised.
  f.st.chrome.CurrentUser = "<alice>";
  // Rules match by substring, so this one would also answer a query containing "LevelID = 10".
  f.db.On("LevelID = 1", {{Variant("A"), Variant("/a"), Variant(int32_t{0}), Variant(int32_t{0}), Variant::Null()}});
  Variant arg(automation::Array::Of({Variant("Rooms"), Variant(""), Variant("#000000"), Variant(""), Variant(""),
                                     Variant("TopLevel"), Variant("30"), Variant("<!-- h -->"), Variant("no_slide"),
                                     Variant(""), Variant("0"), Variant("a|b"), Variant("dropped")}));
  EXPECT_EQ(CustomHeader(f.st, f.req, arg),
            "<html><head><title>Home - Rooms</title><link rel=\"stylesheet\" type=\"text/css\" href=\"/style.css\"><meta "
            "HTTP-EQUIV=\"EXPIRES\" CONTENT=\"0\"><meta HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"><meta "
            "HTTP-EQUIV=\"refresh\" CONTENT=\"30\"><!-- h --><meta name=\"m\"></head><body  style=\" background-color: "
            "#000000; \">" +
                std::string(kSkipLink) + "<div>head</div>" +
                LogoBar("Rooms", 8, "<td nowrap><b>User:</b> &lt;ALICE&gt;</td>") +
                "<script>wcontent[0]=\"<font class='pagescrolltext'>a</font>\";wcontent[1]=\"<font "
                "class='pagescrolltext'>b</font>\";</script> <a href=\"/a\">A</a><br>\r\n<a name=\"pagecontent\"></a>");
  // The call changes the caller's array: thirteen elements go in, and index 12, "dropped", is cut
  // off so that 11 is the last.
  EXPECT_EQ(arg.AsArray().UBound(), 11);
  // Element 9 is empty, so the mode comes from web_settings.ini and replaces the ENHANCED set by
  // the fixture.
  EXPECT_EQ(f.st.chrome.UseSecurity, "BASIC");
}

// A one-element array leaves the other fields to the ini. The first call shows a blank title yet
// stores "n/a" for it, so the same call gives a different page the second time; the order of the
// two calls is the point of the test.
TEST(CustomHeader, ArrayFormStoresMissingDefaults) {
  HeaderFixture f;
  Variant arg(automation::Array::Of({Variant("")}));
  const std::string first = CustomHeader(f.st, f.req, arg);
  EXPECT_NE(first.find("<title>Home -  </title>"), std::string::npos);
  EXPECT_NE(first.find("class=\"pagetitle\"> </td>"), std::string::npos);
  // A key that was not written reads as "(missing)", which keeps it apart from one stored empty;
  // strHeader is the key expected to stay unwritten.
  auto stored = [&](const char* k) { return f.host.Ini("includes.ini", "header.asp", k).value_or("(missing)"); };
  EXPECT_EQ(stored("strPageTitle"), "n/a");
  EXPECT_EQ(stored("strShowLinks"), "OldStyle");
  EXPECT_EQ(stored("strRefresh"), "0");
  EXPECT_EQ(stored("strHeader"), "(missing)");
  EXPECT_EQ(stored("strLogoYN"), "Yes");
  EXPECT_EQ(stored("UseSecurity"), "None");
  EXPECT_EQ(stored("HideTitle"), "0");
  // The next call reads "n/a": no title row, no logo bar.
  Variant again(automation::Array::Of({Variant("")}));
  // A fresh array is passed because the header may alter the one it is given, as the golden array
  // test shows.
  const std::string second = CustomHeader(f.st, f.req, again);
  EXPECT_EQ(second.find("Logo Bar"), std::string::npos);
  EXPECT_NE(second.find("<title>Home - n/a</title>"), std::string::npos);
}

// Touch-screen clients get the background as old body attributes, others as a style. Refresh "1"
// means the auto_refresh setting, so with 30 stored the page refreshes after 30 and with 0 not at
// all. "10" is taken as it stands, while "05" and "2x" give no refresh tag, and neither does an
// array that ends before element 6.
TEST(CustomHeader, BodyTagAndRefresh) {
  struct Case {
    std::vector<const char*> elements;  // array form, 0 to 6
    bool touch;
    const char* onload;
    const char* auto_refresh;
    const char* body;
    const char* refresh;  // "" none
  } cases[] = {
      {{"T", "", "#000000"}, true, "", "", "<body   bgcolor=\"#000000\">", ""},
      {{"T", "", "#000000"}, false, "", "", "<body  style=\" background-color: #000000; \">", ""},
      {{"T", "x=1", "", "/bg.gif"}, false, "", "", "<body x=1 style=\" background-image: url(/bg.gif);\">", ""},
      {{"T", "", "", "/bg.gif"}, true, "", "", "<body   background=\"/bg.gif\">", ""},
      {{"T"}, false, "init()", "30", "<body onload=\"init()\" >", ""},
      {{"T", "", "", "", "", "NO", "1"}, false, "", "30", "<body>", "30"},
      {{"T", "", "", "", "", "NO", "1"}, false, "", "0", "<body>", ""},
      {{"T", "", "", "", "", "NO", "10"}, false, "", "", "<body>", "10"},
      {{"T", "", "", "", "", "NO", "05"}, false, "", "", "<body>", ""},
      {{"T", "", "", "", "", "NO", "2x"}, false, "", "", "<body>", ""},
  };
  for (const auto& c : cases) {
    HeaderFixture f;
    f.st.chrome.TouchScreenClient = c.touch;
    f.host.SetIni("settings.ini", "Settings", "BODY_OnLoad", c.onload);
    f.host.SetIni("settings.ini", "Settings", "auto_refresh", c.auto_refresh);
    std::vector<Variant> e;
    for (const char* s : c.elements) e.emplace_back(s);
    Variant arg(automation::Array::Of(e));
    const std::string h = CustomHeader(f.st, f.req, arg);
    // Starting the search at the closing head tag pins the whole body tag, including its odd
    // spaces, and shows that nothing comes between the two.
    EXPECT_NE(h.find(std::string("</head>") + c.body), std::string::npos) << c.body << "\n" << h;
    const std::string tag = std::string("<meta HTTP-EQUIV=\"refresh\" CONTENT=\"") + c.refresh + "\">";
    // Compares presence with expectation in both directions: an empty refresh in the table means
    // the tag must be absent. The exact value is looked up below just when one is expected.
    EXPECT_EQ(h.find("HTTP-EQUIV=\"refresh\"") != std::string::npos, *c.refresh != 0) << c.elements.size();
    if (*c.refresh) {
      EXPECT_NE(h.find(tag), std::string::npos);
    }
  }
}

TEST(CustomHeader, StringFormEdges) {
  HeaderFixture f;
  // Without include files and with blank settings the header must still be built. The blanks are
  // then replaced by defaults: "No" in the state, "0" and "1" written back to the ini.
  f.objects.files.clear();
  f.st.chrome.UseSlideInMenu = "";
  f.host.SetIni("includes.ini", "header.asp", "usePageScroll", "");
  f.host.SetIni("includes.ini", "header.asp", "linkslocation", "");
  Variant empty("");
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(CustomHeader(f.st, f.req, empty).rfind("<html><head><title>Home -  </title><link rel=\"stylesheet\" "
                                            "type=\"text/css\" href=\"/style.css\">",
                                            0),
            0u);
  EXPECT_EQ(f.st.chrome.UseSlideInMenu, "No");
  EXPECT_EQ(f.host.Ini("includes.ini", "header.asp", "usePageScroll"), std::optional<std::string>("0"));
  EXPECT_EQ(f.host.Ini("includes.ini", "header.asp", "linkslocation"), std::optional<std::string>("1"));
  // With no body attributes in the string, the onload script comes from this setting.
  f.host.SetIni("settings.ini", "Settings", "BODY_OnLoad", "go()");
  Variant title_only("Only");
  EXPECT_NE(CustomHeader(f.st, f.req, title_only).find("</head><body onload=\"go()\" ><table border"), std::string::npos);
}

// The header text "no" is suppressed but "NO" is written, so that comparison respects case;
// "No_Logo" as header text is dropped too, yet does not hide the bar. The logo mode decides on bar
// and slide-in menu separately, and hiding the title removes the bar but keeps the menu.
TEST(CustomHeader, HeaderTextAndLogoModes) {
  struct Case {
    const char* header_text;
    const char* logo_mode;
    const char* hide;
    bool text_written;
    bool logo_bar;
    bool slide_in;
  } cases[] = {
      {"No_Logo", "Yes", "0", false, true, true},  {"no", "Yes", "0", false, true, true},
      {"NO", "Yes", "0", true, true, true},        {"x", "no_logo", "0", true, false, true},
      {"x", "NO_SLIDE", "0", true, true, false},   {"x", "No_Logo_Slide", "0", true, false, false},
      {"x", "Yes", "1", true, false, true},
  };
  for (const auto& c : cases) {
    HeaderFixture f;
    Variant arg(automation::Array::Of({Variant("T"), Variant(""), Variant(""), Variant(""), Variant(""), Variant("NO"),
                                       Variant("0"), Variant(c.header_text), Variant(c.logo_mode), Variant("ENHANCED"),
                                       Variant(c.hide)}));
    const std::string h = CustomHeader(f.st, f.req, arg);
    // The header text is expected right behind the no-cache tag. That holds because refresh is "0"
    // here; a refresh tag would stand between them, as in the golden array form.
    EXPECT_EQ(h.find(std::string("CONTENT=\"no-cache\">") + c.header_text) != std::string::npos, c.text_written)
        << c.header_text;
    EXPECT_EQ(h.find("summary=\"Logo Bar\"") != std::string::npos, c.logo_bar) << c.logo_mode << c.hide;
    EXPECT_EQ(h.find("ssmItems[0]") != std::string::npos, c.slide_in) << c.logo_mode;
  }
}

// Each hidden item must also shrink the title row's span: 7 cells without a user, 6 without the
// clock, 5 without the date as well, 8 once a security mode adds the user. The absent text for the
// date ends in the cell's closing tag because the clock's alt text contains the same date.
TEST(LogoBar, ItemKeysAndLogoLink) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> keys;
    const char* security;
    int span;
    const char* contains;
    const char* absent;
  } cases[] = {
      {{}, "None", 7, "<td colspan=\"7\"", "User:"},
      {{{"logoShowClock", "0"}}, "None", 6, "<td colspan=\"6\"", "clock.gif"},
      {{{"logoShowClock", "No"}, {"logoShowDate", "x"}}, "None", 5, "<td colspan=\"5\"", "3/2/2024</td>"},
      {{}, "basic", 8, "<b>User:</b> KITCHEN</td>", "Kitchen"},
      {{}, "enhanced", 8, "<b>User:</b> Kitchen</td>", "KITCHEN"},
      {{{"logoImageLink", "none"}},
       "None",
       7,
       "<img alt=\"HomeSeer Logo\" width=\"133\" height=\"25\" src=\"/kesmall.jpg\" border=\"0\">",
       "/stat"},
      {{{"logoImageLink", "/my.asp"}},
       "None",
       7,
       "<a href=\"/my.asp\" target=\"_top\"><img alt=\"Link to /my.asp.\"  width=\"133\"",
       "/stat"},
  };
  for (const auto& c : cases) {
    HeaderFixture f;
    for (auto [k, v] : c.keys) f.host.SetIni("includes.ini", "header.asp", k, v);
    Variant arg(automation::Array::Of({Variant("T"), Variant(""), Variant(""), Variant(""), Variant(""), Variant("NO"),
                                       Variant("0"), Variant(""), Variant("Yes"), Variant(c.security)}));
    const std::string h = CustomHeader(f.st, f.req, arg);
    EXPECT_NE(h.find(c.contains), std::string::npos) << c.contains << "\n" << h;
    EXPECT_EQ(h.find(c.absent), std::string::npos) << c.absent;
    // Checked apart from the text above, so that a row looking for something else still proves its
    // cell count.
    EXPECT_NE(h.find("colspan=\"" + std::to_string(c.span) + "\" class=\"pagetitle\""), std::string::npos) << c.span;
  }
}

// Compares the end of the header, since linkslocation "0" puts the links last. "YES" reads the
// file named after the client's level and the link extension, here links10.htm; "TopLevel" builds
// its links from the database. For touch screens, file links stand before the centred block and
// database links inside it.
TEST(CustomHeader, LinksBlockByStyle) {
  struct Case {
    const char* style;
    bool touch;
    const char* expected_end;
  } cases[] = {
      {"YES", false, "<p>level</p> <a name=\"pagecontent\"></a>"},
      {"no", false, "</script> <a name=\"pagecontent\"></a>"},
      {"OldStyle", true, "<p>touch</p><div align=\"center\"> </div><a name=\"pagecontent\"></a>"},
      {"TopLevel", true, "<div align=\"center\"> <a href=\"/a\">A</a><br>\r\n</div><a name=\"pagecontent\"></a>"},
  };
  for (const auto& c : cases) {
    HeaderFixture f;
    f.st.chrome.TouchScreenClient = c.touch;
    f.st.chrome.LinkFileExt = "htm";
    f.File("\\html\\links10.htm", "<p>level</p>");
    f.File("\\html\\links_touchscreen.htm", "<p>touch</p>");
    f.host.SetIni("web_settings.ini", "Settings", "usesecurity", "ENHANCED");
    f.db.On("LevelID = 1", {{Variant("A"), Variant("/a"), Variant(int32_t{0}), Variant(int32_t{0}), Variant::Null()}});
    Variant arg(automation::Array::Of({Variant("T"), Variant(""), Variant(""), Variant(""), Variant(""),
                                       Variant(c.style)}));
    const std::string h = CustomHeader(f.st, f.req, arg);
    // Must be an ASSERT: with a shorter header the unsigned subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(h.size(), std::string(c.expected_end).size());
    EXPECT_EQ(h.substr(h.size() - std::string(c.expected_end).size()), c.expected_end) << c.style;
  }
}

// At host version level 0 the settings come from the registry, so the title starts with "Old"
// although settings.ini still says "Home".
TEST(CustomHeader, OlderHostsReadTheRegistry) {
  HeaderFixture f;
  f.st.chrome.HostVersionLevel = 0;
  const std::string key = "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\";
  f.objects.registry[key + "gWebPageTitle"] = "Old";
  // An empty value counts as present. Without this entry the lookup would fail and add a second
  // log line to the one expected below.
  f.objects.registry[key + "auto_refresh"] = "";
  Variant arg("T");
  const std::string h = CustomHeader(f.st, f.req, arg);
  EXPECT_EQ(h.rfind("<html><head><title>Old - T</title>", 0), 0u);
  // An ASSERT, because the next line reads the first entry. A missing value is logged and the
  // header is still completed.
  ASSERT_EQ(f.host.log.size(), 1u);  // BODY_OnLoad is missing
  EXPECT_EQ(f.host.log[0].text, " CustomHeader Line 70 Invalid root in registry key");
}

}  // namespace
}  // namespace corvane::chrome
