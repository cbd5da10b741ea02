// "ADODB.Recordset" against real SQLite files: rows, bound values, the
// dialect's functions, and databases that are missing, locked or damaged.
#include "platform/recordset.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>

#include "platform/create_object.h"
#include "platform/database.h"
#include "platform/sql_dialect.h"
#include "platform_test_util.h"

namespace corvane::platform {
namespace {

using automation::Array;
using automation::Call;
using automation::Date;
using automation::MakeRef;
using automation::Ref;
using automation::Variant;
using testing::ErrorNumberOf;
using testing::ScopedSiteFolder;
using testing::TempFolder;
namespace fs = std::filesystem;

// A connection of the test's own, beside the one under test.
class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open " + path);
  }
  ~Db() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(sql + ": " + text);
    }
  }
  std::string Text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    std::string out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      if (!out.empty()) out += "|";
      const unsigned char* t = sqlite3_column_text(stmt, 0);
      out += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

const char* const kMenuUsers =
    "CREATE TABLE MenuUsers (UserID TEXT, SecureLevel INTEGER, SecID TEXT, LastSessTime DATETIME);"
    "INSERT INTO MenuUsers VALUES ('kitchen', 5, '10.0.0.5', NULL);"
    "INSERT INTO MenuUsers VALUES ('tablet', 10, '10.0.0.5', '2001-02-03 04:05:06');"
    "INSERT INTO MenuUsers VALUES ('office', 7, '10.0.0.9', NULL);";

class RecordsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = site_ / "config/menus.db";
    fs::create_directories(site_.path() / "config");
    Db(path_).Exec(kMenuUsers);
    connection_ = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path_;
  }
  void TearDown() override { CloseDatabases(); }

  Ref<Recordset> Query(const std::string& sql, std::vector<Variant> params = {}) {
    auto rs = MakeRef<Recordset>();
    rs->OpenWithParams(sql, params, connection_);
    return rs;
  }

  TempFolder site_;
  std::string path_;
  std::string connection_;
};

TEST_F(RecordsetTest, TwoRowsWithOneAddressComeAsFieldThenRow) {
  auto rs = Query("SELECT UserID, SecureLevel, SecID FROM MenuUsers WHERE SecID = ? ORDER BY UserID", {"10.0.0.5"});
  EXPECT_FALSE(rs->AtBOF());
  EXPECT_FALSE(rs->AtEOF());
  Variant rows = rs->GetRows();
  const Array& a = rows.AsArray();
  ASSERT_EQ(a.Dimensions(), 2u);
  EXPECT_EQ(a.LBound(1), 0);
  EXPECT_EQ(a.UBound(1), 2);  // three fields
  EXPECT_EQ(a.LBound(2), 0);
  EXPECT_EQ(a.UBound(2), 1);  // two rows
  EXPECT_EQ(a.At({0, 0}), Variant("kitchen"));
  EXPECT_EQ(a.At({1, 0}), Variant(5));
  EXPECT_EQ(a.At({2, 0}), Variant("10.0.0.5"));
  EXPECT_EQ(a.At({0, 1}), Variant("tablet"));
  EXPECT_EQ(a.At({1, 1}), Variant(10));
  EXPECT_TRUE(rs->AtEOF());
  rs->Close();
  EXPECT_FALSE(rs->IsOpen());
}

TEST_F(RecordsetTest, TakeRowsMovesOutTheRowsFromTheCurrentOne) {
  auto rs = Query("SELECT UserID, SecureLevel FROM MenuUsers ORDER BY UserID");
  rs->MoveNext();  // past "kitchen"
  const std::vector<std::vector<Variant>> rows = rs->TakeRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<Variant>{Variant("office"), Variant(7)}));
  EXPECT_EQ(rows[1], (std::vector<Variant>{Variant("tablet"), Variant(10)}));
  EXPECT_TRUE(rs->AtBOF());
  EXPECT_TRUE(rs->AtEOF());
  EXPECT_TRUE(rs->TakeRows().empty());
}

TEST_F(RecordsetTest, LateBoundAsTheChromeAndScriptsUseIt) {
  Variant rs = CreateObject("ADODB.Recordset");
  Call(rs, "Open", "SELECT TOP 1 UserID, SecureLevel FROM MenuUsers WHERE SecID = '10.0.0.9'", connection_);
  EXPECT_EQ(Call(rs, "BOF"), Variant(false));
  EXPECT_EQ(Call(rs, "EOF"), Variant(false));
  EXPECT_EQ(Call(Call(rs, "Fields"), "Count"), Variant(2));
  EXPECT_EQ(Call(Call(rs, "", "userid"), "Value"), Variant("office"));
  EXPECT_EQ(Call(Call(rs, "Fields", 1), ""), Variant(7));
  EXPECT_EQ(Call(Call(Call(rs, "Fields"), "Item", 1), "Name"), Variant("SecureLevel"));
  Call(rs, "MoveNext");
  EXPECT_EQ(Call(rs, "EOF"), Variant(true));
  Call(rs, "Close");

  Variant p = CreateObject("ADODB.Recordset");
  Call(p, "OpenWithParams", "SELECT UserID FROM MenuUsers WHERE SecID = ? AND SecureLevel > ? ORDER BY UserID",
       Array::Of({"10.0.0.5", 6}), connection_);
  Variant rows = Call(p, "GetRows");
  EXPECT_EQ(rows.AsArray().Elements(), (std::vector<Variant>{"tablet"}));
  Call(p, "Close");
}

TEST_F(RecordsetTest, NoRowsMeansBothBofAndEof) {
  auto rs = Query("SELECT UserID FROM MenuUsers WHERE SecID = ?", {"192.168.1.1"});
  EXPECT_TRUE(rs->AtBOF());
  EXPECT_TRUE(rs->AtEOF());
  EXPECT_EQ(ErrorNumberOf([&] { rs->GetRows(); }), kNoCurrentRecord);
  EXPECT_EQ(ErrorNumberOf([&] { rs->Value(0); }), kNoCurrentRecord);
  EXPECT_EQ(ErrorNumberOf([&] { rs->MoveNext(); }), kNoCurrentRecord);
}

TEST_F(RecordsetTest, BoundValuesAreNeverSql) {
  const char* hostile[] = {"' OR '1'='1", "10.0.0.5' --", "x'; DROP TABLE MenuUsers; --"};
  for (const char* value : hostile) {
    auto rs = Query("SELECT UserID FROM MenuUsers WHERE SecID = ?", {value});
    EXPECT_TRUE(rs->AtEOF()) << value;
  }
  EXPECT_EQ(Db(path_).Text("SELECT count(*) FROM MenuUsers"), "3");
  // A second statement is refused, not run.
  EXPECT_EQ(ErrorNumberOf([&] { Query("SELECT 1; DROP TABLE MenuUsers"); }), kSqlCommandError);
  EXPECT_EQ(Db(path_).Text("SELECT count(*) FROM MenuUsers"), "3");
  EXPECT_NO_THROW(Query("SELECT 1; -- a comment after the statement\n"));
}

TEST_F(RecordsetTest, AKeptStatementRunsAgainWithItsOwnValues) {
  const std::string sql = "SELECT UserID FROM MenuUsers WHERE SecID = ? ORDER BY UserID";
  auto first = [&](const char* address) {
    Variant rows = Query(sql, {address})->GetRows();
    return rows.AsArray().Elements();
  };
  EXPECT_EQ(first("10.0.0.5"), (std::vector<Variant>{"kitchen", "tablet"}));
  EXPECT_EQ(first("10.0.0.9"), (std::vector<Variant>{"office"}));
  // A wrong count of values leaves the kept statement usable, without the old values.
  EXPECT_EQ(ErrorNumberOf([&] { Query(sql); }), kParameterMissing);
  EXPECT_EQ(first("10.0.0.5"), (std::vector<Variant>{"kitchen", "tablet"}));
  // A failing statement (a constraint) and the next run of it.
  Db(path_).Exec("CREATE TABLE Seen (Address TEXT PRIMARY KEY)");
  const std::string insert = "INSERT INTO Seen VALUES (?)";
  EXPECT_NO_THROW(Query(insert, {"10.0.0.5"}));
  EXPECT_NE(ErrorNumberOf([&] { Query(insert, {"10.0.0.5"}); }), 0);
  EXPECT_NO_THROW(Query(insert, {"10.0.0.9"}));
  EXPECT_EQ(Db(path_).Text("SELECT count(*) FROM Seen"), "2");
}

TEST_F(RecordsetTest, NowAndGetDateUpdateEveryRowOfTheAddress) {
  for (const char* now : {"Now()", "GetDate()", "now()"}) {
    SCOPED_TRACE(now);
    Db(path_).Exec("UPDATE MenuUsers SET LastSessTime = NULL");
    std::time_t before = std::time(nullptr);
    auto rs = Query(std::string("UPDATE MenuUsers SET LastSessTime = ") + now + " WHERE SecID = ?", {"10.0.0.5"});
    // A command leaves the record set closed.
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_EQ(ErrorNumberOf([&] { rs->Close(); }), kRecordsetClosed);
    EXPECT_EQ(Db(path_).Text("SELECT count(*) FROM MenuUsers WHERE LastSessTime IS NOT NULL"), "2");
    EXPECT_EQ(Db(path_).Text("SELECT LastSessTime FROM MenuUsers WHERE SecID = '10.0.0.9'"), "NULL");

    // Read back through a DATETIME column: a Date, the local time of the update.
    auto read = Query("SELECT LastSessTime FROM MenuUsers WHERE UserID = 'kitchen'");
    Variant when = read->Value(0);
    ASSERT_EQ(when.type(), automation::VarType::Date);
    std::tm local{};
    localtime_r(&before, &local);
    double expected = 25569.0 + (static_cast<double>(before) + local.tm_gmtoff) / 86400.0;
    EXPECT_NEAR(when.ToDouble(), expected, 5.0 / 86400);
  }
}

TEST_F(RecordsetTest, ValuesOfEveryStoredKind) {
  Db(path_).Exec(
      "CREATE TABLE kinds (i INTEGER, big INTEGER, r REAL, t TEXT, n TEXT, d DATETIME, notdate DATETIME, b BLOB);"
      "INSERT INTO kinds VALUES (-7, 3000000000, 2.5, 'Gr\xC3\xBC\xC3\x9F" "e', NULL, '2001-02-03 04:05:06', 'soon', "
      "x'414200');");
  auto rs = Query("SELECT * FROM kinds");
  EXPECT_EQ(rs->Value(0), Variant(-7));
  EXPECT_EQ(rs->Value(1), Variant(3000000000.0));
  EXPECT_EQ(rs->Value(2), Variant(2.5));
  EXPECT_EQ(rs->Value(3), Variant("Gr\xC3\xBC\xC3\x9F" "e"));
  EXPECT_TRUE(rs->Value(4).IsNull());
  EXPECT_EQ(rs->Value(5), Variant(Date{36925.0 + (4 * 3600 + 5 * 60 + 6) / 86400.0}));
  EXPECT_EQ(rs->Value(6), Variant("soon"));
  EXPECT_EQ(rs->Value(7), Variant(std::string("AB\0", 3)));

  // Bound values of each kind, read back by SQLite's own typeof().
  auto bound = Query("SELECT typeof(?), typeof(?), typeof(?), ?, ?, ?, ?, ?",
                     {Variant(), Variant::Null(), Variant(int16_t{3}), Variant(true), Variant(2.25),
                      Variant(Date{36925.5}), Variant("text"), Variant(int32_t{-2147483647 - 1})});
  std::vector<Variant> expected = {"null", "null", "integer", -1, 2.25, "2001-02-03 12:00:00", "text", -2147483647 - 1};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(bound->Value(i), expected[i]) << "column " << i;
  EXPECT_EQ(ErrorNumberOf([&] { Query("SELECT ?", {Variant(Array::Of({1}))}); }), automation::err::kTypeMismatch);
}

TEST_F(RecordsetTest, RecordSetRules) {
  auto closed = MakeRef<Recordset>();
  EXPECT_EQ(ErrorNumberOf([&] { closed->AtBOF(); }), kRecordsetClosed);
  EXPECT_EQ(ErrorNumberOf([&] { closed->AtEOF(); }), kRecordsetClosed);
  EXPECT_EQ(ErrorNumberOf([&] { closed->GetRows(); }), kRecordsetClosed);
  EXPECT_EQ(ErrorNumberOf([&] { closed->Close(); }), kRecordsetClosed);
  EXPECT_EQ(ErrorNumberOf([&] { Call(Variant(closed), "Fields"); }), kRecordsetClosed);

  auto rs = Query("SELECT UserID FROM MenuUsers ORDER BY UserID");
  EXPECT_EQ(ErrorNumberOf([&] { rs->Open("SELECT 1", connection_); }), kRecordsetOpen);
  EXPECT_EQ(ErrorNumberOf([&] { rs->FieldIndex("SecID"); }), kItemNotFound);
  EXPECT_EQ(ErrorNumberOf([&] { rs->FieldIndex(1); }), kItemNotFound);
  // GetRows(n) takes at most n rows and moves past them; MoveFirst goes back.
  EXPECT_EQ(rs->GetRows(2).AsArray().Elements(), (std::vector<Variant>{"kitchen", "office"}));
  EXPECT_EQ(rs->Value(0), Variant("tablet"));
  rs->MoveFirst();
  EXPECT_EQ(rs->Value(0), Variant("kitchen"));
  rs->Close();
  // A closed record set opens again.
  rs->Open("SELECT 42", connection_);
  EXPECT_EQ(rs->Value(0), Variant(42));

  auto other = MakeRef<Recordset>();
  EXPECT_EQ(ErrorNumberOf([&] { other->OpenWithParams("SELECT ?, ?", std::vector<Variant>{1}, connection_); }),
            kParameterMissing);
  EXPECT_EQ(ErrorNumberOf([&] { other->Open("SELECT FROM WHERE", connection_); }), kSqlCommandError);
  EXPECT_EQ(ErrorNumberOf([&] { other->Open("SELECT * FROM NoSuchTable", connection_); }), kSqlCommandError);
  EXPECT_EQ(ErrorNumberOf([&] { other->Open("", connection_); }), kSqlCommandError);
  EXPECT_EQ(ErrorNumberOf([&] { other->Open("SELECT 1", "Provider=Microsoft.Jet.OLEDB.4.0"); }), kConnectionInvalid);
  EXPECT_EQ(ErrorNumberOf([&] { Call(Variant(other), "Open", "SELECT 1"); }), kConnectionInvalid);
  EXPECT_FALSE(other->IsOpen());
}

TEST_F(RecordsetTest, OpensEachConnectionOnceInWalMode) {
  sqlite3* first = OpenDatabase(connection_);
  EXPECT_EQ(OpenDatabase(connection_), first);
  EXPECT_EQ(Query("PRAGMA journal_mode")->Value(0), Variant("wal"));
}

TEST(ConnectionStringTest, NamesTheDataSource) {
  struct Case {
    std::string connection;
    std::string source;
  } cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\HomeSeer\\html\\menu.mdb", "C:\\HomeSeer\\html\\menu.mdb"},
      {"data source = config\\menus.db ; Persist Security Info=False", "config\\menus.db"},
      {"DATA SOURCE=/srv/menus.db", "/srv/menus.db"},
      {"Data Source=\"a;b.db\";Mode=Read", "a;b.db"},
      {"Data Source='quoted.db'", "quoted.db"},
      {"Provider=x;;Data Source=last.db;", "last.db"},
      {"Data Source=first.db;Data Source=second.db", "second.db"},
      {"Provider=Microsoft.Jet.OLEDB.4.0", ""},
      {"just a path.db", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DataSourceOf(c.connection), c.source) << c.connection;
}

TEST(DatabasePathTest, RelativePathsFromTheSiteFolder) {
  TempFolder site;
  site.Write("Config/Menus.db", "");
  ScopedSiteFolder scoped(site.path().string());
  EXPECT_EQ(DatabasePath("config\\menus.db"), site / "Config/Menus.db");
  EXPECT_EQ(DatabasePath(site.path().string() + "\\CONFIG\\MENUS.DB"), site / "Config/Menus.db");
  EXPECT_EQ(ErrorNumberOf([] { DatabasePath("C:\\HomeSeer\\menu.mdb"); }), kConnectionInvalid);
  ScopedSiteFolder none("");
  unsetenv("CORVANE_SITE");
  EXPECT_EQ(ErrorNumberOf([] { DatabasePath("config\\menus.db"); }), kConnectionInvalid);
}

class BrokenDatabaseTest : public RecordsetTest {};

TEST_F(BrokenDatabaseTest, AMissingDatabaseIsAnErrorAndIsNotCreated) {
  ScopedSiteFolder scoped(site_.path().string());
  const std::string connections[] = {"Data Source=" + (site_ / "config/missing.db"), "Data Source=config\\missing.db",
                                     "Data Source=" + (site_ / "no/such/folder/x.db"),
                                     "Data Source=" + site_.path().string()};
  for (const auto& c : connections) {
    auto rs = MakeRef<Recordset>();
    EXPECT_EQ(ErrorNumberOf([&] { rs->Open("SELECT 1", c); }), kProviderError) << c;
  }
  EXPECT_FALSE(fs::exists(site_.path() / "config/missing.db"));
  EXPECT_FALSE(fs::exists(site_.path() / "no"));

  // Once it exists, the same connection string works: a failed open is not kept.
  Db(site_ / "config/missing.db").Exec("CREATE TABLE t (a); INSERT INTO t VALUES (1);");
  auto rs = MakeRef<Recordset>();
  rs->Open("SELECT a FROM t", "Data Source=config\\missing.db");
  EXPECT_EQ(rs->Value(0), Variant(1));
}

TEST_F(BrokenDatabaseTest, ANonDatabaseOrDamagedFileIsAnError) {
  std::string garbage = site_.Write("config/garbage.db", std::string(8192, '\x5A'));
  auto rs = MakeRef<Recordset>();
  EXPECT_EQ(ErrorNumberOf([&] { rs->Open("SELECT 1", "Data Source=" + garbage); }), kProviderError);
  std::string text = site_.Write("config/text.db", "Provider=Microsoft.Jet.OLEDB.4.0\r\n");
  EXPECT_EQ(ErrorNumberOf([&] { rs->Open("SELECT 1", "Data Source=" + text); }), kProviderError);

  // A real database whose table pages were overwritten.
  std::string damaged = site_ / "config/damaged.db";
  {
    Db db(damaged);
    db.Exec("PRAGMA page_size=1024; CREATE TABLE t (a TEXT);");
    for (int i = 0; i < 200; ++i) db.Exec("INSERT INTO t VALUES ('row " + std::to_string(i) + " of some length')");
  }
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1024);
    std::string junk(8 * 1024, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  int32_t number = ErrorNumberOf([&] {
    auto q = MakeRef<Recordset>();
    q->Open("SELECT count(*), max(a) FROM t", "Data Source=" + damaged);
  });
  EXPECT_EQ(number, kProviderError);
}

TEST_F(BrokenDatabaseTest, ALockedDatabaseIsAnErrorAtOnce) {
  // Another program holds the whole database before it is first opened.
  {
    Db holder(path_);
    holder.Exec("BEGIN EXCLUSIVE");
    auto rs = MakeRef<Recordset>();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorNumberOf([&] { rs->Open("SELECT UserID FROM MenuUsers", connection_); }), kProviderError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    holder.Exec("ROLLBACK");
  }
  // Released: it opens now (in WAL mode), and readers no longer wait for a writer...
  EXPECT_EQ(Query("SELECT count(*) FROM MenuUsers")->Value(0), Variant(3));
  Db writer(path_);
  writer.Exec("BEGIN IMMEDIATE; UPDATE MenuUsers SET SecureLevel = 0;");
  EXPECT_EQ(Query("SELECT SecureLevel FROM MenuUsers WHERE UserID = 'office'")->Value(0), Variant(7));
  // ...but a second writer does, and fails when the first keeps its lock.
  EXPECT_EQ(ErrorNumberOf([&] { Query("UPDATE MenuUsers SET LastSessTime = Now() WHERE SecID = ?", {"10.0.0.5"}); }),
            kProviderError);
  writer.Exec("COMMIT");
  EXPECT_NO_THROW(Query("UPDATE MenuUsers SET LastSessTime = Now() WHERE SecID = ?", {"10.0.0.5"}));
}

TEST(DateTextTest, WritesAndReadsDateSerials) {
  struct Case {
    double serial;
    std::string text;
  } cases[] = {
      {0, "1899-12-30 00:00:00"},          {1.5, "1899-12-31 12:00:00"},
      {36925.75, "2001-02-03 18:00:00"},   {-1.25, "1899-12-29 06:00:00"},
      {2958465.0, "9999-12-31 00:00:00"},  {45000.9999, "2023-03-15 23:59:51"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateText(c.serial), c.text) << c.serial;
    double back = 0;
    ASSERT_TRUE(ParseDateText(c.text, back)) << c.text;
    EXPECT_NEAR(back, c.serial, 1.0 / 86400) << c.text;
  }
  double serial = 0;
  EXPECT_TRUE(ParseDateText("2001-02-03", serial));
  EXPECT_EQ(serial, 36925.0);
  EXPECT_TRUE(ParseDateText("2001-02-03T04:05", serial));
  EXPECT_TRUE(ParseDateText("2001-02-03 04:05:06.5", serial));
  for (const char* bad : {"soon", "2001-13-01", "2001-02-03 25:00", "2001-02-03x", "2001-2-3", ""})
    EXPECT_FALSE(ParseDateText(bad, serial)) << bad;
}

}  // namespace
}  // namespace corvane::platform
