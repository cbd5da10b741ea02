// The security check and the slide-in menu against a real SQLite file made
// for each test: two rows with one address, both dialects, a missing and a
// damaged database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "chrome/security.h"
#include "chrome/slide_menu.h"
#include "platform/database.h"
#include "chrome_fakes.h"

namespace corvane::chrome {
namespace {

namespace fs = std::filesystem;
using testing::ChromeFixture;

constexpr const char* kSchema = R"(
CREATE TABLE MenuUsers (UserID TEXT, SecureLevel INTEGER, SecID TEXT, LastSessTime DATETIME);
INSERT INTO MenuUsers VALUES ('Kitchen', 7, '10.0.0.5', NULL), ('Hall', 3, '10.0.0.5', NULL),
                             ('Den', 10, '10.0.0.6', '2020-01-01 00:00:00');
CREATE TABLE Menus (MenuID INTEGER, MenuItem TEXT, MenuURL TEXT, ParentID INTEGER, LevelID INTEGER,
                    SecureLevel INTEGER, MenuImage TEXT, SortOrder INTEGER);
INSERT INTO Menus VALUES (1, 'Lights', '/lights.asp', 0, 1, 0, NULL, 1);
CREATE TABLE MenuPOP (MenuID INTEGER, MenuText TEXT, MenuURL TEXT, IsHeader INTEGER, IsActive INTEGER,
                      UserID TEXT, SortOrder INTEGER);
INSERT INTO MenuPOP VALUES (0, 'Rooms', NULL, 1, 1, 'Kitchen', 1), (1, NULL, NULL, 0, 1, 'Kitchen', 2),
                           (1, 'off', NULL, 0, 0, 'Kitchen', 3), (1, NULL, NULL, 0, 1, 'Hall', 1);
CREATE TABLE MenuPOPPref (UserID TEXT, yoffset INTEGER, xoffset INTEGER, staticyoffset INTEGER, slidespeed INTEGER,
                          waittime INTEGER, menuIsStatic INTEGER, menuwidth INTEGER, barlink TEXT, bartext TEXT,
                          barwidth INTEGER, mouseovercolor TEXT, mouseoutcolor TEXT, targetwindow TEXT);
)";

class SqliteTest : public ::testing::Test {
 protected:
  SqliteTest() {
    std::string pattern = (fs::temp_directory_path() / "corvane-menus-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    db_path_ = (dir_ / "menus.db").string();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ~SqliteTest() override {
    platform::CloseDatabases();
    fs::remove_all(dir_);
  }

  // One column of MenuUsers for an address, as text ordered by UserID.
  std::vector<std::string> Stamps(const char* address) {
    platform::CloseDatabases();
    sqlite3* db = nullptr;
    sqlite3_open(db_path_.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT LastSessTime FROM MenuUsers WHERE SecID = ? ORDER BY UserID", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, address, -1, SQLITE_TRANSIENT);
    std::vector<std::string> out;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  fs::path dir_;
  std::string db_path_;
};

TEST_F(SqliteTest, TwoRowsWithOneAddressBothDialects) {
  for (const char* dbtype : {"SQL Server", "SQL SERVER", ""}) {
    ChromeFixture f("10.0.0.5");
    f.st.chrome.UseSecurity = "ENHANCED";
    f.st.chrome.DbPath = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db_path_;
    f.st.chrome.DbType = dbtype;
    XSecurityCheck(f.st, f.req);
    EXPECT_EQ(f.st.chrome.CurrentUser, "Kitchen") << dbtype;
    EXPECT_EQ(f.st.chrome.SecurityLevel, 7);
    EXPECT_TRUE(f.host.log.empty()) << f.host.log[0].text;
    const std::vector<std::string> stamps = Stamps("10.0.0.5");
    ASSERT_EQ(stamps.size(), 2u);
    for (const std::string& s : stamps) EXPECT_EQ(s.size(), 19u) << s;  // YYYY-MM-DD HH:MM:SS
    EXPECT_EQ(Stamps("10.0.0.6"), (std::vector<std::string>{"2020-01-01 00:00:00"}));
  }
}

// Another program holds the database's write lock: the request neither
// waits for it nor logs; the stamp is written, with the time of its request,
// by the first request after the lock is gone. A second request within the
// same second writes nothing.
TEST_F(SqliteTest, ALockHeldByAnotherProgramHoldsNoRequest) {
  ChromeFixture f("10.0.0.6");
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.DbPath = "Data Source=" + db_path_;
  auto check = [&](const char* address) {
    f.req = RequestContext(testing::MakeRequest({}, {}, {{"REMOTE_ADDR", address}}), testing::MakeResponse());
    XSecurityCheck(f.st, f.req);
    return f.st.chrome.SecurityLevel;
  };
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);
  // The database as the host leaves it once it has opened it (WAL), locked.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(check("10.0.0.6"), 10);  // 2 March 2024 14:05:09
  EXPECT_EQ(check("10.0.0.6"), 10);
  EXPECT_TRUE(f.host.log.empty()) << f.host.log[0].text;
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  f.clock.Set(automation::Date{testing::FixedNow().serial + 60.0 / 86400});
  EXPECT_EQ(check("10.0.0.5"), 7);
  EXPECT_TRUE(f.host.log.empty()) << f.host.log[0].text;
  EXPECT_EQ(Stamps("10.0.0.6"), (std::vector<std::string>{"2024-03-02 14:05:09"}));
  EXPECT_EQ(Stamps("10.0.0.5"), (std::vector<std::string>{"2024-03-02 14:06:09", "2024-03-02 14:06:09"}));
}

// A menu database whose MenuUsers has no LastSessTime: the client is still
// known (the failed stamp is logged, each request).
TEST_F(SqliteTest, WithoutTheStampColumnTheClientIsStillKnown) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE MenuUsers DROP COLUMN LastSessTime", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ChromeFixture f("10.0.0.6");
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.DbPath = "Data Source=" + db_path_;
  for (int request = 0; request < 2; ++request) {
    f.host.log.clear();
    XSecurityCheck(f.st, f.req);
    EXPECT_EQ(f.st.chrome.CurrentUser, "Den");
    EXPECT_EQ(f.st.chrome.SecurityLevel, 10);
    ASSERT_EQ(f.host.log.size(), 1u);
    EXPECT_EQ(f.host.log[0].text.rfind("XSecurityCheck Line 100 ", 0), 0u) << f.host.log[0].text;
  }
}

// A new file renamed over the database (a level changed with a copy) is
// what the next request reads; the old file is let go.
TEST_F(SqliteTest, ADatabaseReplacedUnderItsPathIsReadAtTheNextRequest) {
  ChromeFixture f("10.0.0.6");
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.DbPath = "Data Source=" + db_path_;
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.SecurityLevel, 10);
  const std::string copy = (dir_ / "menus.new").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE MenuUsers SET SecureLevel = 2 WHERE UserID = 'Den'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  fs::rename(copy, db_path_);
  XSecurityCheck(f.st, f.req);
  EXPECT_EQ(f.st.chrome.CurrentUser, "Den");
  EXPECT_EQ(f.st.chrome.SecurityLevel, 2);
  EXPECT_TRUE(f.host.log.empty()) << f.host.log[0].text;
}

TEST_F(SqliteTest, UnknownAddressAndHostileAddress) {
  for (const char* address : {"10.0.0.9", "' OR '1'='1"}) {
    ChromeFixture f(address);
    f.st.chrome.UseSecurity = "ENHANCED";
    f.st.chrome.DbPath = "Data Source=" + db_path_;
    XSecurityCheck(f.st, f.req);
    EXPECT_EQ(f.st.chrome.CurrentUser, "None");
    EXPECT_EQ(f.st.chrome.SecurityLevel, 0);
    EXPECT_TRUE(f.host.log.empty());
  }
  EXPECT_EQ(Stamps("10.0.0.6"), (std::vector<std::string>{"2020-01-01 00:00:00"}));
}

TEST_F(SqliteTest, MissingOrDamagedDatabaseIsLoggedNotFatal) {
  std::ofstream(dir_ / "broken.db") << std::string(4096, 'x');
  for (const std::string& path : {(dir_ / "missing.db").string(), (dir_ / "broken.db").string()}) {
    ChromeFixture f("10.0.0.5");
    f.st.chrome.UseSecurity = "ENHANCED";
    f.st.chrome.DbPath = "Data Source=" + path;
    XSecurityCheck(f.st, f.req);
    EXPECT_EQ(f.st.chrome.CurrentUser, "None") << path;
    EXPECT_EQ(f.st.chrome.SecurityLevel, 0);
    ASSERT_EQ(f.host.log.size(), 1u);
    EXPECT_EQ(f.host.log[0].text.rfind("XSecurityCheck Line 50 ", 0), 0u) << f.host.log[0].text;
  }
}

TEST_F(SqliteTest, SlideInEntriesByTheClientsFirstUserRow) {
  ChromeFixture f("10.0.0.5");
  f.st.chrome.DbPath = "Data Source=" + db_path_;
  f.st.chrome.CurrentUser = "Kitchen";
  f.File("\\html\\includes\\ssmitems.txt", "(******REPLACE_SSMITEMS******)");
  EXPECT_EQ(ssmItems(f.st, f.req), "ssmItems[0]=[\"Rooms\",\"\",\"\"];ssmItems[1]=[\"Lights\",\"/lights.asp\",\"\"];");
  EXPECT_TRUE(f.host.log.empty()) << f.host.log[0].text;
}

}  // namespace
}  // namespace corvane::chrome
