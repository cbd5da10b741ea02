// The security check in its three modes, the page name, the refusal and the
// page-hit log entry. The queries run against a database that answers by the
// query text; the same rules against a real SQLite file are in
// security_sqlite_test.cpp.
#include "chrome/security.h"

#include <gtest/gtest.h>

#include <vector>

#include "chrome/web_settings.h"
#include "chrome_fakes.h"
#include "support/case_names.h"

namespace corvane::chrome {
namespace {

using testing::ChromeFixture;
using testing::FakeMenuDb;
using testing::LogEntry;

struct BasicCase {
  const char* mode;
  const char* auth_user;
  const char* user;
  int16_t level;
};

class SecurityModes : public ::testing::TestWithParam<BasicCase> {};

TEST_P(SecurityModes, NameAndLevel) {
  const BasicCase& c = GetParam();
  ChromeFixture f("10.0.0.9", {{"AUTH_USER", c.auth_user}});
  FakeMenuDb db;
  f.st.chrome.UseSecurity = c.mode;
  f.st.chrome.DbPath = "Data Source=menus.db";
  f.st.chrome.SecurityLevel = 7;
  f.st.chrome.CurrentUser = "previous";
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.CurrentUser, c.user);
  EXPECT_EQ(f.st.chrome.SecurityLevel, c.level);
  EXPECT_TRUE(db.queries.empty());
  EXPECT_TRUE(f.host.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SecurityModes,
                         ::testing::ValuesIn(std::vector<BasicCase>{
                             BasicCase{"BASIC", "alice", "ALICE", 10},
                             BasicCase{"basic", "GuEsT", "GUEST", 0},
                             BasicCase{"BASIC", "", "GUEST", 0},
                             BasicCase{"Basic", "homeSet", "LOCAL", 10},
                             BasicCase{"BASIC", "set", "LOCAL", 10},
                             BasicCase{"BASIC", "guests", "GUESTS", 10},
                             BasicCase{"NONE", "alice", "NO SECURITY", 10},
                             BasicCase{"none", "", "NO SECURITY", 10},
                             BasicCase{"", "alice", "", 0},
                             BasicCase{"OTHER", "alice", "", 0}}),
                         [](const auto& row) { return testing::RowName(row.index, row.param.mode, row.param.auth_user); });

TEST(SecurityEnhanced, NoDatabaseMeansNoQuery) {
  for (const char* path : {"NA", ""}) {
    ChromeFixture f;
    FakeMenuDb db;
    f.st.chrome.UseSecurity = "ENHANCED";
    f.st.chrome.DbPath = path;
    XSecurityCheck(f.st, f.req);
    EXPECT_EQ(f.st.chrome.CurrentUser, "");
    EXPECT_EQ(f.st.chrome.SecurityLevel, 0);
    EXPECT_TRUE(db.queries.empty()) << path;
  }
}

TEST(SecurityEnhanced, KnownClientTakesTheFirstRowAndIsStamped) {
  ChromeFixture f("192.168.1.20");
  FakeMenuDb db;
  db.On("FROM MenuUsers WHERE", {{Variant("Kitchen"), Variant(int32_t{7}), Variant("192.168.1.20")},
                                 {Variant("Hall"), Variant(int32_t{3}), Variant("192.168.1.20")}});
  f.st.chrome.UseSecurity = "enhanced";
  f.st.chrome.DbPath = "Data Source=menus.db";
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.CurrentUser, "Kitchen");
  EXPECT_EQ(f.st.chrome.SecurityLevel, 7);
  // The look-up and the stamp, both by the client's address (what they do
  // to a real database: SqliteTest).
  ASSERT_EQ(db.queries.size(), 2u);
  EXPECT_EQ(db.queries[0].second, (std::vector<Variant>{"192.168.1.20"}));
  EXPECT_EQ(db.queries[1].second, (std::vector<Variant>{"192.168.1.20"}));
  EXPECT_EQ(db.connections[0], "Data Source=menus.db");
}

// The database's type picks the clock function the stamp names (a real
// SQLite file takes either: SqliteTest).
TEST(SecurityEnhanced, DialectByDbType) {
  struct Case {
    const char* dbtype;
    const char* function;
  } cases[] = {{"SQL Server", "GetDate()"}, {"SQL SERVER", "Now()"}, {"sql server", "Now()"}, {"", "Now()"},
               {"Access", "Now()"}};
  for (const auto& c : cases) {
    ChromeFixture f;
    FakeMenuDb db;
    db.On("SELECT", {{Variant("u"), Variant(int32_t{1}), Variant("192.168.1.20")}});
    f.st.chrome.UseSecurity = "ENHANCED";
    f.st.chrome.DbPath = "x";
    f.st.chrome.DbType = c.dbtype;
    XSecurityCheck(f.st, f.req);
    ASSERT_EQ(db.queries.size(), 2u);
    EXPECT_NE(db.queries[1].first.find(c.function), std::string::npos) << c.dbtype << ": " << db.queries[1].first;
  }
}

// The stamp is written once a second per database and address: the
// component remembers what it wrote. Requests in order on one state.
TEST(SecurityEnhanced, AStampWrittenInThisSecondIsNotWrittenAgain) {
  ChromeFixture f;
  FakeMenuDb db;
  db.On("SELECT", {{Variant("Kitchen"), Variant(int32_t{7}), Variant("x")}});
  f.st.chrome.UseSecurity = "ENHANCED";
  const automation::Date t0 = testing::FixedNow(), t1{t0.serial + 1.0 / 86400};
  struct Case {
    const char* what;
    automation::Date now;
    const char* address;
    const char* connection;
    bool written;
  } cases[] = {
      {"the first request", t0, "10.0.0.5", "a.db", true},
      {"again in that second", t0, "10.0.0.5", "a.db", false},
      {"another address", t0, "10.0.0.6", "a.db", true},
      {"another database", t0, "10.0.0.5", "b.db", true},
      {"the next second", t1, "10.0.0.5", "a.db", true},
      {"again in the next second", t1, "10.0.0.5", "a.db", false},
  };
  for (const Case& c : cases) {
    f.clock.Set(c.now);
    f.req = RequestContext(testing::MakeRequest({}, {}, {{"REMOTE_ADDR", c.address}}), testing::MakeResponse());
    f.st.chrome.DbPath = c.connection;
    db.queries.clear();
    XSecurityCheck(f.st, f.req);
    EXPECT_EQ(f.st.chrome.SecurityLevel, 7) << c.what;
    EXPECT_EQ(db.queries.size(), c.written ? 2u : 1u) << c.what;
  }
  EXPECT_TRUE(f.host.log.empty());
}

// A database another connection holds locked: the stamp is not waited for
// nor logged, and is written with the time of its request by the next one
// that finds the database free.
TEST(SecurityEnhanced, ALockedDatabaseTakesTheStampLater) {
  ChromeFixture f("10.0.0.5");
  FakeMenuDb db;
  db.On("SELECT", {{Variant("Kitchen"), Variant(int32_t{7}), Variant("x")}});
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.DbPath = "a.db";
  db.busy = true;
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.CurrentUser, "Kitchen");
  EXPECT_TRUE(f.host.log.empty());
  XSecurityCheck(f.st, f.req);  // still locked: tried again, nothing else
  db.busy = false;
  db.queries.clear();
  const automation::Date later{testing::FixedNow().serial + 5.0 / 86400};
  f.clock.Set(later);
  f.req = RequestContext(testing::MakeRequest({}, {}, {{"REMOTE_ADDR", "10.0.0.6"}}), testing::MakeResponse());
  XSecurityCheck(f.st, f.req);
  ASSERT_EQ(db.queries.size(), 3u);
  EXPECT_EQ(db.queries[1].first, "UPDATE MenuUsers SET LastSessTime = ? WHERE SecID = ?");
  EXPECT_EQ(db.queries[1].second, (std::vector<Variant>{Variant(testing::FixedNow()), Variant("10.0.0.5")}));
  EXPECT_EQ(db.queries[2].second, (std::vector<Variant>{Variant("10.0.0.6")}));
  db.queries.clear();
  XSecurityCheck(f.st, f.req);  // nothing is left to write
  EXPECT_EQ(db.queries.size(), 1u);
  EXPECT_TRUE(f.host.log.empty());
}

TEST(SecurityEnhanced, UnknownClientIsNoneAndNotStamped) {
  ChromeFixture f("10.1.1.1");
  FakeMenuDb db;
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.DbPath = "x";
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.CurrentUser, "None");
  EXPECT_EQ(f.st.chrome.SecurityLevel, 0);
  EXPECT_EQ(db.queries.size(), 1u);
}

TEST(SecurityEnhanced, FailingQueryIsLoggedAndCountsAsNotFound) {
  ChromeFixture f;
  FakeMenuDb db;
  db.Fail("SELECT");
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.DbPath = "x";
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.CurrentUser, "None");
  EXPECT_EQ(f.st.chrome.SecurityLevel, 0);
  EXPECT_EQ(db.queries.size(), 1u);
  EXPECT_EQ(f.host.log, (std::vector<LogEntry>{{"Corvane", "XSecurityCheck Line 50 Unspecified error"}}));
}

TEST(SecurityEnhanced, FailingUpdateKeepsTheClient) {
  ChromeFixture f;
  FakeMenuDb db;
  db.Fail("UPDATE").On("SELECT", {{Variant("u"), Variant(int32_t{4}), Variant("192.168.1.20")}});
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.DbPath = "x";
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.CurrentUser, "u");
  EXPECT_EQ(f.st.chrome.SecurityLevel, 4);
  EXPECT_EQ(f.host.log, (std::vector<LogEntry>{{"Corvane", "XSecurityCheck Line 100 Unspecified error"}}));
}

TEST(PageName, AfterTheLastBackslash) {
  struct Case {
    const char* path_info;
    const char* page;
  } cases[] = {{"/Corvane/Corvane.asp", "/Corvane/Corvane.asp"},
               {"\\Corvane\\Corvane.asp", "Corvane.asp"},
               {"a\\b/c.asp", "b/c.asp"},
               {"ends\\", ""},
               {"", ""}};
  for (const auto& c : cases) {
    ChromeFixture f("1.2.3.4", {{"PATH_INFO", c.path_info}});
    EXPECT_EQ(fnPageName(f.st, f.req), c.page) << c.path_info;
  }
  ChromeFixture f;
  f.req = RequestContext();
  EXPECT_EQ(fnPageName(f.st, f.req), "");
  ASSERT_EQ(f.host.log.size(), 1u);
  EXPECT_EQ(f.host.log[0].text.rfind("fnPageName Line 10 ", 0), 0u);
}

TEST(LogAuthorized, EntryAndRedirectByMode) {
  struct Case {
    const char* mode;
    const char* page;
    const char* entry;  // nullptr: none
    bool redirect;
  } cases[] = {
      {"ENHANCED", "\\x\\setup.asp", "Kitchen at 192.168.1.20 attempted to access setup.asp at 3/2/2024 2:05:09 PM. ",
       true},
      {"basic", "\\x\\setup.asp",
       "Anonymous Guest at 192.168.1.20 attempted to access setup.asp at 3/2/2024 2:05:09 PM. ", true},
      {"NONE", "\\x\\setup.asp", nullptr, true},
      {"ENHANCED", "\\x\\unauthorized.asp", nullptr, false},
      {"ENHANCED", "\\x\\Unauthorized.asp",
       "Kitchen at 192.168.1.20 attempted to access Unauthorized.asp at 3/2/2024 2:05:09 PM. ", true},
  };
  for (const auto& c : cases) {
    ChromeFixture f("192.168.1.20", {{"PATH_INFO", c.page}});
    f.st.chrome.UseSecurity = c.mode;
    f.st.chrome.CurrentUser = "Kitchen";
    LogAuthorized(f.st, f.req);
    if (c.entry) {
      EXPECT_EQ(f.host.log, (std::vector<LogEntry>{{"Unauthorized", c.entry}})) << c.mode << c.page;
    } else {
      EXPECT_TRUE(f.host.log.empty()) << c.mode << c.page;
    }
    EXPECT_EQ(f.redirects, c.redirect ? std::vector<std::string>{"/unauthorized.asp"} : std::vector<std::string>{});
  }
}

TEST(PageHitLog, ByTheSetting) {
  struct Case {
    const char* setting;  // nullptr: missing
    const char* user;
    std::vector<LogEntry> log;
    const char* stored;
  } cases[] = {
      {"1", "", {{"Web Log", "TopLevel was accessed by 192.168.1.20"}}, "1"},
      {"1", "Kitchen", {{"Web Log", "TopLevel was accessed by  the user: Kitchen"}}, "1"},
      {nullptr, "Kitchen", {}, "0"},
      {"yes", "Kitchen", {}, "yes"},
  };
  for (const auto& c : cases) {
    ChromeFixture f;
    if (c.setting) f.host.SetIni("web_settings.ini", "Settings", "logpagehits", c.setting);
    f.st.chrome.CurrentUser = c.user;
    Procedure p(f.st, "MenuRow");
    PageHitLog(f.st, f.req, p, "TopLevel");
    EXPECT_EQ(f.host.log, c.log);
    EXPECT_EQ(f.host.Ini("web_settings.ini", "Settings", "logpagehits"), std::optional<std::string>(c.stored));
  }
}

}  // namespace
}  // namespace corvane::chrome
