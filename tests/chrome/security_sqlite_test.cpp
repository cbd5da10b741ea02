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

// A second request within the same second finds its rows stamped and needs
// no write: it is served without a log line while another program holds the
// database's write lock. A row stamped long ago is written.
TEST_F(SqliteTest, ARequestInTheSameSecondWritesNothing) {
  auto check = [&](const char* address) {
    ChromeFixture f(address);
    f.st.chrome.UseSecurity = "ENHANCED";
    f.st.chrome.DbPath = "Data Source=" + db_path_;
    XSecurityCheck(f.st, f.req);
    EXPECT_EQ(f.st.chrome.SecurityLevel, std::string(address) == "10.0.0.5" ? 7 : 10);
    return f.host.log;
  };
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &other), SQLITE_OK);
  bool within_one_second = false;
  for (int attempt = 0; attempt < 3 && !within_one_second; ++attempt) {
    const std::time_t started = std::time(nullptr);
    EXPECT_TRUE(check("10.0.0.5").empty());
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto log = check("10.0.0.5");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    if (std::time(nullptr) != started) continue;  // the clock ticked between the two
    within_one_second = true;
    EXPECT_TRUE(log.empty()) << log[0].text;
  }
  EXPECT_TRUE(within_one_second);
  sqlite3_close(other);
  EXPECT_TRUE(check("10.0.0.6").empty());
  EXPECT_NE(Stamps("10.0.0.6"), (std::vector<std::string>{"2020-01-01 00:00:00"}));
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
