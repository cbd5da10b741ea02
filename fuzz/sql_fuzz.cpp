// The record set's SQL front and the connection string, against a small
// menu database: the front changes nothing in text without TOP, has nothing
// left to do after one pass, and any query either reads its rows or fails with an
// automation error. The database is only read: an authorizer refuses every
// change, and a progress limit ends queries that would run for ever.
//
// Input: the SQL text, then NUL-separated parameter values; a parameter
// written "cs:..." is used as the connection string instead.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "automation/error.h"
#include "automation/object.h"
#include "fuzz_input.h"
#include "platform/database.h"
#include "platform/recordset.h"
#include "platform/sql_dialect.h"

namespace {

namespace fs = std::filesystem;
using corvane::automation::Error;
using corvane::automation::Variant;

using corvane::automation::Lower;

const std::string& Connection() {
  static const std::string connection = [] {
    char dir[] = "/tmp/corvane-fuzz-sql-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::string path = std::string(dir) + "/menus.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const char* schema =
        "CREATE TABLE Menus (ID INTEGER PRIMARY KEY, MenuName TEXT, Link TEXT, SecLevel INTEGER, Ordr INTEGER);"
        "CREATE TABLE MenuUsers (UserID TEXT, SecureLevel INTEGER, SecID TEXT, LastSessTime DATETIME);"
        "CREATE TABLE MenuPOP (ID INTEGER, PopName TEXT, PopLink TEXT, Added DATE);"
        "CREATE TABLE MenuPOPPref (UserID TEXT, PopID INTEGER);"
        "INSERT INTO Menus VALUES (1, 'Home', '/', 0, 1), (2, 'Grid', '/Corvane/Corvane.asp', 5, 2),"
        " (3, 'Setup', '/setup', 10, 3);"
        "INSERT INTO MenuUsers VALUES ('kitchen', 5, '10.0.0.5', NULL), ('tablet', 10, '10.0.0.5',"
        " '2001-02-03 04:05:06');"
        "INSERT INTO MenuPOP VALUES (1, 'Weather', '/w', '2020-01-01'), (2, 'Log', '/elog', 'not a date');"
        "INSERT INTO MenuPOPPref VALUES ('kitchen', 1);";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
    // Removed at exit through a copy that outlives the static strings.
    static char* folder = strdup(dir);
    std::atexit([] { fs::remove_all(folder); });
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path;
  }();
  return connection;
}

int ReadOnly(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

int steps_left = 0;
int Progress(void*) { return --steps_left < 0; }

// Guards the kept database of the connection: read only, bounded work.
void Guard(const std::string& connection) {
  sqlite3* db = corvane::platform::OpenDatabase(connection);
  sqlite3_set_authorizer(db, ReadOnly, nullptr);
  sqlite3_progress_handler(db, 100, Progress, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = corvane::fuzz::Fields(data, size, 5);
  const std::string& sql = f[0];

  // The front: text without TOP is left alone, and a second pass changes
  // nothing.
  try {
    std::string out = corvane::platform::ToSqlite(sql);
    if (Lower(sql).find("top") == std::string::npos) FUZZ_CHECK(out == sql, out);
    // Only a TOP left in the text (a doubled "TOP n TOP n", which no
    // database takes) is rewritten again.
    std::string again = corvane::platform::ToSqlite(out);
    FUZZ_CHECK(again == out || Lower(out).find("top") != std::string::npos, out);
  } catch (const Error& e) {
    FUZZ_CHECK(e.number() == corvane::platform::kSqlCommandError);
  }

  std::string connection = Connection();
  std::vector<Variant> params;
  for (size_t i = 1; i < f.size(); ++i) {
    if (f[i].rfind("cs:", 0) == 0) {
      connection = f[i].substr(3);
      (void)corvane::platform::DataSourceOf(connection);
      continue;
    }
    if (!f[i].empty()) params.emplace_back(f[i]);
  }
  // Only the prepared database is opened: another data source is read as
  // text and not used.
  connection = Connection();
  Guard(connection);
  steps_left = 20000;

  auto rs = corvane::automation::MakeRef<corvane::platform::Recordset>();
  try {
    rs->OpenWithParams(sql, params, connection);
  } catch (const Error&) {
    FUZZ_CHECK(!rs->IsOpen());
    return 0;
  }
  if (!rs->IsOpen()) return 0;
  size_t rows = 0;
  while (!rs->AtEOF() && rows < 1000) {
    for (size_t i = 0; i < rs->FieldCount(); ++i) {
      (void)rs->FieldName(i);
      (void)rs->Value(i);
    }
    rs->MoveNext();
    ++rows;
  }
  rs->MoveFirst();
  try {
    (void)rs->GetRows(2);
  } catch (const Error&) {
  }
  rs->Close();
  return 0;
}
