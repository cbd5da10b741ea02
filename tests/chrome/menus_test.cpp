// The slide-in menu and the menu row, against a database that answers by the
// query text.
#include <gtest/gtest.h>

#include "chrome/menu_row.h"
#include "chrome/slide_menu.h"
#include "chrome_fakes.h"

namespace corvane::chrome {
namespace {

using testing::ChromeFixture;
using testing::FakeMenuDb;
using testing::LogEntry;

Variant N(int32_t v) { return Variant(v); }
Variant S(const char* v) { return Variant(v); }
// A database NULL, which the menus treat differently from an empty string in some columns.
const Variant kNull = Variant::Null();

// The preferences written when the database returns no row for them. The last three stand in
// another order than in the text built from a stored row, so this constant cannot serve for those
// expectations.
constexpr const char* kDefaults =
    "YOffset=100;XOffset=0;staticYOffset=30;slideSpeed=0;waitTime=1500;menuIsStatic=\"yes\";menuWidth=150;"
    "menuCols=2;barLink=\"https://forums.homeseer.com/\";barWidth=20;barText=\"HomeSeer Forums\";"
    "linkTarget=\"_top\";linkBGColor=\"white\";linkOverBGColor=\"#FFFF99\";";

// Gives the template both markers inside P[ ] and I[ ], so a test sees where each generated text
// ends up.
struct SlideFixture : ChromeFixture {
  SlideFixture() {
    st.chrome.DbPath = "x";
    st.chrome.CurrentUser = "Kitchen";
    File("\\html\\includes\\ssmitems.txt", "P[(******REPLACE_SSMPREFS******)] I[(******REPLACE_SSMITEMS******)]");
  }
  FakeMenuDb db;
};

TEST(SlideMenu, DefaultPreferencesAndTwoEntries) {
  SlideFixture f;
  // The first entry takes its text from the second column and has no link; the second takes text
  // and link from the fourth and fifth. The generated array counts from 0 and does not use the ids
  // 3 and 4.
  f.db.On("FROM MenuPOP LEFT JOIN", {{N(3), S("Head"), kNull, kNull, kNull, N(1), N(1)},
                                      {N(4), kNull, kNull, S("Lights"), S("/lights.asp"), N(0), N(1)}});
  EXPECT_EQ(ssmItems(f.st, f.req), std::string("P[") + kDefaults +
                                "] I[ssmItems[0]=[\"Head\",\"\",\"\"];ssmItems[1]=[\"Lights\",\"/lights.asp\",\"\"];]");
  ASSERT_EQ(f.db.queries.size(), 2u);
  // One query is bound to the current user, the next to the client's address.
  EXPECT_EQ(f.db.queries[0].second, (std::vector<Variant>{"Kitchen"}));
  EXPECT_EQ(f.db.queries[1].second, (std::vector<Variant>{"192.168.1.20"}));
  EXPECT_TRUE(f.host.log.empty());
}

// Only 1 makes the menu static; 0 and 2 both give no. For the bar link and bar text an empty
// string is kept and just NULL brings the default, while the two colours and the target fall back
// on NULL and on empty or blank text alike. The menuCols value is fixed at 2 and has no column.
TEST(SlideMenu, StoredPreferences) {
  struct Case {
    Variant is_static, barlink, bartext, over, out, target;
    const char* expected;
  } cases[] = {
      {N(1), S("/bar"), S("Bar"), S("#000"), S("red"), S("main"),
       "YOffset=5;XOffset=6;staticYOffset=7;slideSpeed=8;waitTime=9;menuIsStatic=\"yes\";menuWidth=10;menuCols=2;"
       "barLink=\"/bar\";barWidth=11;barText=\"Bar\";linkOverBGColor=\"#000\";linkBGColor=\"red\";"
       "linkTarget=\"main\";"},
      {N(0), S(""), kNull, S("   "), kNull, S(""),
       "YOffset=5;XOffset=6;staticYOffset=7;slideSpeed=8;waitTime=9;menuIsStatic=\"no\";menuWidth=10;menuCols=2;"
       "barLink=\"\";barWidth=11;barText=\"HomeSeer Forums\";linkOverBGColor=\"#FFFF99\";linkBGColor=\"white\";"
       "linkTarget=\"_top\";"},
      {N(2), kNull, S(""), kNull, S(" "), kNull,
       "YOffset=5;XOffset=6;staticYOffset=7;slideSpeed=8;waitTime=9;menuIsStatic=\"no\";menuWidth=10;menuCols=2;"
       "barLink=\"https://forums.homeseer.com/\";barWidth=11;barText=\"\";linkOverBGColor=\"#FFFF99\";"
       "linkBGColor=\"white\";linkTarget=\"_top\";"},
  };
  for (const auto& c : cases) {
    SlideFixture f;
    // With the preferences marker alone in the template, the result is exactly the preferences
    // text.
    f.File("\\html\\includes\\ssmitems.txt", "(******REPLACE_SSMPREFS******)");
    // The numbers 5 to 11 all differ, so two swapped columns would show. The bar width stands
    // after the bar text in the row but before it in the output.
    f.db.On("FROM MenuPOPPref", {{N(5), N(6), N(7), N(8), N(9), c.is_static, N(10), c.barlink, c.bartext, N(11), c.over,
                                  c.out, c.target}})
        .On("FROM MenuPOP LEFT JOIN", {{N(1), S("H"), kNull, kNull, kNull, N(1), N(1)}});
    // The entry row set up above is needed even though it is not checked: without entries the
    // result would be a single blank.
    EXPECT_EQ(ssmItems(f.st, f.req), c.expected);
  }
}

// A menu that cannot be built gives one blank, not an empty string.
TEST(SlideMenu, BlankResults) {
  {
    SlideFixture f;  // no entries: the template is not read
    EXPECT_EQ(ssmItems(f.st, f.req), " ");
    EXPECT_TRUE(f.objects.reads.empty());
  }
  {
    SlideFixture f;  // entries, but no template
    // Removes the template that the fixture has put there.
    f.objects.files.clear();
    f.db.On("FROM MenuPOP LEFT JOIN", {{N(1), S("H"), kNull, kNull, kNull, N(1), N(1)}});
    EXPECT_EQ(ssmItems(f.st, f.req), " ");
  }
  {
    SlideFixture f;  // a template without markers comes back unchanged
    f.File("\\html\\includes\\ssmitems.txt", "plain");
    f.db.On("FROM MenuPOP LEFT JOIN", {{N(1), S("H"), kNull, kNull, kNull, N(1), N(1)}});
    EXPECT_EQ(ssmItems(f.st, f.req), "plain");
  }
  {
    SlideFixture f;  // no database: both queries fail, logged
    f.db.Fail("SELECT");
    EXPECT_EQ(ssmItems(f.st, f.req), " ");
    // The first failure does not end the function: the second query is still made and logs its own
    // line.
    EXPECT_EQ(f.host.log, (std::vector<LogEntry>{{"Corvane", "ssmItems Line 10 Unspecified error"},
                                                 {"Corvane", "ssmItems Line 50 Unspecified error"}}));
  }
}

// The menu tree of the tests: Home (1), Rooms (2) > Kitchen (4) > Oven (6).
struct RowFixture : ChromeFixture {
  // Switches the row on, with the highest level the tests use, and page hits and alerts off, so
  // that the log and the output hold nothing but what a test asks for.
  RowFixture() {
    host.SetIni("web_settings.ini", "Settings", "usesecurity", "ENHANCED");
    host.SetIni("web_settings.ini", "Settings", "logpagehits", "0");
    host.SetIni("includes.ini", "header.asp", "useAlerts", "0");
    st.chrome.UseSecurity = "ENHANCED";
    st.chrome.DbPath = "x";
    st.chrome.SecurityLevel = 10;
  }
  FakeMenuDb db;
};

// Builds a row in the column order that MenuRow reads: text, link, parent, level, image. The order
// must follow the query's.
chrome::Row Entry(const char* item, const char* url, int32_t parent, int32_t level, Variant image = Variant::Null()) {
  return {Variant(item), Variant(url), Variant(parent), Variant(level), image};
}

// An empty style works like link, with a bar between entries but not after the last. The image
// style shows a picture only where the image column has text: A has NULL and C has blanks, so both
// stay text links. The button style ignores images and builds a table without a closing line
// break.
TEST(MenuRow, TopLevelInTheThreeStyles) {
  struct Case {
    const char* style;
    const char* expected;
  } cases[] = {
      {"", " <a href=\"/a\">A</a> |  <a href=\"/b\">B</a> |  <a href=\"/c\">C</a><br>\r\n"},
      {"link", " <a href=\"/a\">A</a> |  <a href=\"/b\">B</a> |  <a href=\"/c\">C</a><br>\r\n"},
      {"Image",
       " <a href=\"/a\">A</a> <a href=\"/b\"><img alt=\"B\" height=\"30\" src=\"/b.gif\" border=\"0\"></a>  <a "
       "href=\"/c\">C</a><br>\r\n"},
      {"button",
       "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><input type=\"button\" class=\"linkrowbutton\" "
       "value=\"A\"onClick=\"window.parent.location.href='/a'\"></td><td><input type=\"button\" "
       "class=\"linkrowbutton\" value=\"B\"onClick=\"window.parent.location.href='/b'\"></td><td><input "
       "type=\"button\" class=\"linkrowbutton\" value=\"C\"onClick=\"window.parent.location.href='/c'\"></td></tr>"
       "</table>"},
  };
  for (const auto& c : cases) {
    RowFixture f;
    f.st.chrome.RowStyle = c.style;
    f.db.On("LevelID = 1", {Entry("A", "/a", 0, 0), Entry("B", "/b", 0, 0, S("/b.gif")), Entry("C", "/c", 0, 0, S("  "))});
    EXPECT_EQ(MenuRow(f.st, f.req, "toplevel"), c.expected) << c.style;
    // The top level is filtered by the client's security level alone.
    EXPECT_EQ(f.db.queries[0].second, (std::vector<Variant>{Variant(int16_t{10})}));
    // The name toplevel asks for the first row only and is not checked as a page.
    EXPECT_TRUE(f.redirects.empty());
    EXPECT_TRUE(f.host.log.empty());
  }
}

TEST(MenuRow, PathToAPageAtLevelThreeAndItsChildren) {
  RowFixture f;
  // Answers in call order: the page (level 3, parent 4, id 6), level 3,
  // level 2 (under 2), level 1 (under 0), the children of 6.
  std::vector<std::vector<chrome::Row>> answers = {
      {{N(3), N(4), N(6), N(5)}},
      {Entry("Oven", "/oven.asp", 2, 5), Entry("Fridge", "/fridge.asp", 2, 5)},
      {Entry("Kitchen", "/kitchen.asp", 0, 1)},
      {Entry("Home", "/", 0, 0), Entry("Rooms", "/rooms.asp", 0, 0)},
      {Entry("Timer", "/timer.asp", 6, 5)},
  };
  // Answers by call number instead of by query text, because the walk up the tree needs different
  // rows for each step.
  class Sequence : public MenuDatabase {
   public:
    // The scope_ member is declared last, so it is built after answers_ and destroyed before it.
    explicit Sequence(std::vector<std::vector<chrome::Row>> a) : answers_(std::move(a)), scope_(*this) {}
    std::vector<chrome::Row> Query(const std::string&, std::string_view sql, const std::vector<Variant>& p) override {
      queries.emplace_back(std::string(sql), p);
      // The query was recorded just before, so the size is already 1 on the first call and the
      // index is size minus 1. Calls beyond the prepared answers get no rows.
      return queries.size() <= answers_.size() ? answers_[queries.size() - 1] : std::vector<chrome::Row>{};
    }
    std::vector<std::pair<std::string, std::vector<Variant>>> queries;

   private:
    std::vector<std::vector<chrome::Row>> answers_;
    ScopedMenuDatabase scope_;
  } seq(answers);
  // The queries climb from the page to level 1, but the rows are put out from the top down, with
  // the children last. The star marks the row entry that is the requested page.
  EXPECT_EQ(MenuRow(f.st, f.req, "/oven.asp"),
            " <a href=\"/\">Home</a> |  <a href=\"/rooms.asp\">Rooms</a><br>\r\n"
            " <a href=\"/kitchen.asp\">Kitchen</a><br>\r\n"
            "* <a href=\"/oven.asp\">Oven</a> |  <a href=\"/fridge.asp\">Fridge</a><br>\r\n"
            " <a href=\"/timer.asp\">Timer</a><br>\r\n");
  ASSERT_EQ(seq.queries.size(), 5u);
  // The leading percent sign lets the stored link have anything in front of the page name.
  EXPECT_EQ(seq.queries[0].second, (std::vector<Variant>{"%/oven.asp"}));
  // The parameters are parent id, menu level and the client's security level. Parent 4 and level 3
  // come from the page's own row.
  EXPECT_EQ(seq.queries[1].second, (std::vector<Variant>{N(4), N(3), Variant(int16_t{10})}));
  // The 2 comes from the third column of the level 3 rows. That column holds the parent of their
  // parent, Rooms above Kitchen, which is just what the next step up has to ask for.
  EXPECT_EQ(seq.queries[2].second, (std::vector<Variant>{N(2), N(2), Variant(int16_t{10})}));
  EXPECT_EQ(seq.queries[3].second, (std::vector<Variant>{N(0), N(1), Variant(int16_t{10})}));
  // The children are the entries under the page's id 6, one level below its 3.
  EXPECT_EQ(seq.queries[4].second, (std::vector<Variant>{N(6), N(4), Variant(int16_t{10})}));
  // The join supplies that parent of the parent. Level 1 entries have no parent row, so an inner
  // join would drop them.
  EXPECT_NE(seq.queries[1].first.find("INNER JOIN"), std::string::npos);
  EXPECT_EQ(seq.queries[3].first.find("INNER JOIN"), std::string::npos);
  EXPECT_TRUE(f.redirects.empty());
}

// A page the database does not know needs level 10 in ENHANCED and BASIC mode, so 9 is refused. A
// known page needs the level in its row, here 5: a client with 4 is refused, one with 5 passes.
// NONE lets even level 0 through, and BASIC with the path NA refuses level 10 too.
TEST(MenuRow, PageCheck) {
  struct Case {
    const char* mode;
    const char* dbpath;
    int16_t level;
    bool page_found;
    bool refused;
  } cases[] = {
      {"ENHANCED", "x", 9, false, true},  {"BASIC", "x", 9, false, true},  {"NONE", "x", 0, false, false},
      {"ENHANCED", "x", 10, false, false}, {"BASIC", "NA", 10, false, true}, {"ENHANCED", "x", 4, true, true},
      {"ENHANCED", "x", 5, true, false},
  };
  for (const auto& c : cases) {
    RowFixture f;
    f.st.chrome.UseSecurity = c.mode;
    f.st.chrome.DbPath = c.dbpath;
    f.st.chrome.SecurityLevel = c.level;
    // The fourth value, 5, is the level the page asks for.
    if (c.page_found) f.db.On("MenuURL LIKE", {{N(1), N(0), N(9), N(5)}});
    MenuRow(f.st, f.req, "page.asp");
    // A refusal is exactly one redirect; the returned markup plays no part here.
    EXPECT_EQ(f.redirects.size(), c.refused ? 1u : 0u) << c.mode << " " << c.dbpath << " " << c.level;
  }
}

// The empty ini value wins over the ENHANCED mode that the fixture left in the state. No query, no
// page check and no alerts follow, although alerts are switched on and there is an id.
TEST(MenuRow, OffWithoutSecuritySetting) {
  RowFixture f;
  f.host.SetIni("web_settings.ini", "Settings", "usesecurity", "");
  f.host.SetIni("web_settings.ini", "Settings", "logpagehits", "1");
  f.host.SetIni("WeatherData.ini", "WeatherCom_CurrentData", "AlertIDs", "a");
  f.host.SetIni("includes.ini", "header.asp", "useAlerts", "1");
  EXPECT_EQ(MenuRow(f.st, f.req, "page.asp"), "");
  EXPECT_TRUE(f.db.queries.empty());
  EXPECT_TRUE(f.redirects.empty());
  EXPECT_EQ(f.host.Ini("includes.ini", "header.asp", "useMenuRow"), std::optional<std::string>("0"));
  // The hit is logged even though the row is off.
  EXPECT_EQ(f.host.log, (std::vector<LogEntry>{{"Web Log", "page.asp was accessed by 192.168.1.20"}}));
}

// The ids are split at commas and empty pieces are skipped, also in the numbering, so 22 becomes
// alert 2. A piece that is not the last is followed by a bar, the last by a line break. With "11,"
// the last piece is empty, so the bar stays and the line break is missing.
TEST(MenuRow, WeatherAlerts) {
  struct Case {
    const char* ids;
    const char* use;  // nullptr: missing
    const char* expected;
  } cases[] = {
      {"11,,22", "1",
       "<a href=\"https://www.weather.com/weather/alerts/?alertId=11\" target=\"_blank\">Weather Alert 1</a> | <a "
       "href=\"https://www.weather.com/weather/alerts/?alertId=22\" target=\"_blank\">Weather Alert 2</a><br>\r\n"},
      {"11,", "1",
       "<a href=\"https://www.weather.com/weather/alerts/?alertId=11\" target=\"_blank\">Weather Alert 1</a> | "},
      {"11", nullptr, ""},
      {"", "1", ""},
  };
  for (const auto& c : cases) {
    RowFixture f;
    // Without a database and without security the menu adds nothing, and the result is the alert
    // line alone.
    f.st.chrome.DbPath = "NA";
    f.st.chrome.UseSecurity = "NONE";
    f.host.SetIni("WeatherData.ini", "WeatherCom_CurrentData", "AlertIDs", c.ids);
    if (c.use) {
      f.host.SetIni("includes.ini", "header.asp", "useAlerts", c.use);
    } else {
      // The fixture has already stored a 0, so the value must be emptied; otherwise the check
      // below would pass without MenuRow having written its default.
      f.host.SetIni("includes.ini", "header.asp", "useAlerts", "");
    }
    EXPECT_EQ(MenuRow(f.st, f.req, "p"), c.expected) << c.ids;
    if (!c.use) {
      EXPECT_EQ(f.host.Ini("includes.ini", "header.asp", "useAlerts"), std::optional<std::string>("0"));
    }
  }
}

}  // namespace
}  // namespace corvane::chrome
