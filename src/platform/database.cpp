#include "platform/database.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>

#include "automation/object.h"
#include "automation/trim.h"
#include "automation/variant.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "platform/sql_dialect.h"

namespace corvane::platform {

namespace {

using automation::Error;

inline constexpr size_t kStatementsPerDatabase = 32;

// An open database and the file it was opened from: the path is looked at
// again at every use, and another file found there (the old one replaced or
// removed) closes this one.
struct OpenFile {
  sqlite3* db = nullptr;
  std::string path;
  std::string folder;  // the path's folder
  uint64_t device = 0, inode = 0;
};

bool SameFile(const OpenFile& kept, const FileStamp& now) {
  return now.kind == FileStamp::kFile && (!now.marked || (now.device == kept.device && now.inode == kept.inode));
}

struct Kept {
  std::mutex mu;
  std::map<std::string, OpenFile, std::less<>> open;
  // Idle prepared statements per database, most recently given back last.
  std::map<sqlite3*, std::list<std::pair<std::string, PreparedStatement>>> idle;
  void Close(sqlite3* db) {
    if (auto it = idle.find(db); it != idle.end()) {
      for (auto& [sql, statement] : it->second) sqlite3_finalize(statement.stmt);
      idle.erase(it);
    }
    sqlite3_close_v2(db);  // waits for statements still handed out, if any
  }
  // A database whose file is no longer under its path: what its log holds
  // goes into the old file, and the log (named by the path, so the new
  // file's) is emptied, so that the new file is not read through it.
  void Replaced(sqlite3* db) {
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    Close(db);
  }
  void CloseAll() {
    for (auto& [connection, file] : open) Close(file.db);
    open.clear();
    idle.clear();
  }
  bool IsOpen(sqlite3* db) const {
    for (const auto& [connection, file] : open)
      if (file.db == db) return true;
    return false;
  }
  ~Kept() { CloseAll(); }
};

Kept& Databases() {
  static Kept kept;
  return kept;
}

// The platform's local time to the second; the text is made once a second
// per thread.
void SqlNow(sqlite3_context* ctx, int, sqlite3_value**) {
  thread_local LocalTime made_for{0, 0, 0};
  thread_local char text[80];
  LocalTime t = Current().Now();
  t.millisecond = 0;
  if (!SameSecond(t, made_for)) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    made_for = t;
  }
  sqlite3_result_text(ctx, text, -1, SQLITE_TRANSIENT);
}

std::string PathOf(const std::string& connection) {
  std::string source = DataSourceOf(connection);
  if (source.empty())
    throw Error(kConnectionInvalid, "The connection string names no Data Source", "ADODB.Recordset");
  return DatabasePath(source);
}

sqlite3* OpenNew(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  struct Closer {
    sqlite3*& db;
    ~Closer() {
      if (db) sqlite3_close_v2(db);
    }
  } closer{db};
  if (rc != SQLITE_OK) throw DatabaseError(db, rc, "Cannot open the database " + path);
  sqlite3_extended_result_codes(db, 1);
  // Another connection's lock is answered at once (SQLITE_BUSY), never
  // waited for: the caller runs on the host's one loop thread.
  sqlite3_busy_timeout(db, 0);
  // Reads the file's header, so a file that is no database fails here.
  rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DatabaseError(db, rc, "Cannot open the database " + path);
  // With WAL, NORMAL keeps the file consistent through a crash and spares a
  // disk sync per write; the page chrome stamps a session time on every poll.
  rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DatabaseError(db, rc, "Cannot open the database " + path);
  for (const char* name : {"Now", "GetDate"}) {
    rc = sqlite3_create_function_v2(db, name, 0, SQLITE_UTF8, nullptr, SqlNow, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(db, rc, "Cannot open the database " + path);
  }
  return std::exchange(db, nullptr);
}

}  // namespace

std::string DataSourceOf(std::string_view connection) {
  std::string source;
  size_t i = 0;
  while (i < connection.size()) {
    size_t eq = connection.find('=', i);
    size_t semi = connection.find(';', i);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // A piece without "=": skipped.
      if (semi == std::string_view::npos) break;
      i = semi + 1;
      continue;
    }
    std::string key = automation::Lower(automation::Trim(connection.substr(i, eq - i), automation::kWhiteSpace));
    size_t v = eq + 1;
    while (v < connection.size() && (connection[v] == ' ' || connection[v] == '\t')) ++v;
    std::string value;
    if (v < connection.size() && (connection[v] == '"' || connection[v] == '\'')) {
      char quote = connection[v];
      size_t close = connection.find(quote, v + 1);
      if (close == std::string_view::npos) close = connection.size();
      value = std::string(connection.substr(v + 1, close - v - 1));
      semi = connection.find(';', close);
    } else {
      semi = connection.find(';', v);
      value = std::string(automation::Trim(connection.substr(v, semi == std::string_view::npos ? std::string_view::npos : semi - v), automation::kWhiteSpace));
    }
    if (key == "data source") source = value;
    if (semi == std::string_view::npos) break;
    i = semi + 1;
  }
  return source;
}

std::string DatabasePath(std::string_view data_source) {
  std::string source(data_source);
  if (source.size() >= 2 && source[1] == ':' && std::isalpha(static_cast<unsigned char>(source[0])))
    throw Error(kConnectionInvalid, "A drive letter names no folder here: " + source, "ADODB.Recordset");
  bool absolute = !source.empty() && (source[0] == '/' || source[0] == '\\');
  if (!absolute) {
    std::string site = SiteFolder();
    if (site.empty())
      throw Error(kConnectionInvalid, "A relative Data Source needs the site folder: " + source, "ADODB.Recordset");
    source = site + "/" + source;
  }
  return LocalPath(source);
}

sqlite3* OpenDatabase(std::string_view connection) {
  Kept& kept = Databases();
  std::lock_guard lock(kept.mu);
  auto it = kept.open.find(connection);
  if (it != kept.open.end()) {
    if (SameFile(it->second, Current().Stat(it->second.path))) return it->second.db;
    kept.Replaced(it->second.db);
    kept.open.erase(it);
  }
  std::string key(connection);
  OpenFile file;
  file.path = PathOf(key);
  file.folder = std::filesystem::path(file.path).parent_path().string();
  // The file's identity before the open: a file put there meanwhile differs
  // from it and is opened again at the next use.
  const FileStamp stamp = Current().Stat(file.path);
  file.device = stamp.device;
  file.inode = stamp.inode;
  file.db = OpenNew(file.path);
  kept.open.emplace(std::move(key), file);
  return file.db;
}

std::optional<uint64_t> DatabaseChangeCount(std::string_view connection) {
  Kept& kept = Databases();
  // Asked under the lock: the folder's text is read where it is kept, not
  // copied (the watches take no lock of the databases').
  std::lock_guard lock(kept.mu);
  auto it = kept.open.find(connection);
  if (it == kept.open.end()) return std::nullopt;
  return Current().FolderGeneration(it->second.folder);
}

void CloseDatabases() {
  Kept& kept = Databases();
  std::lock_guard lock(kept.mu);
  kept.CloseAll();
}

PreparedStatement TakeStatement(sqlite3* db, const std::string& sql) {
  Kept& kept = Databases();
  {
    std::lock_guard lock(kept.mu);
    auto& statements = kept.idle[db];
    for (auto it = statements.begin(); it != statements.end(); ++it) {
      if (it->first != sql) continue;
      PreparedStatement statement = it->second;
      statements.erase(it);
      return statement;
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw DatabaseError(db, rc, "The query was rejected");
  }
  return {stmt, tail ? static_cast<size_t>(tail - sql.c_str()) : sql.size()};
}

void GiveStatement(sqlite3* db, const std::string& sql, PreparedStatement statement) {
  if (!statement.stmt) return;
  sqlite3_reset(statement.stmt);
  sqlite3_clear_bindings(statement.stmt);
  Kept& kept = Databases();
  std::lock_guard lock(kept.mu);
  if (!kept.IsOpen(db)) {  // its database was closed while it was out
    sqlite3_finalize(statement.stmt);
    return;
  }
  auto& statements = kept.idle[db];
  statements.emplace_back(sql, statement);
  if (statements.size() > kStatementsPerDatabase) {
    sqlite3_finalize(statements.front().second.stmt);
    statements.pop_front();
  }
}

Error DatabaseError(sqlite3* db, int rc, std::string_view context) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  std::string text = std::string(context) + ": " + message;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
      return Error(kProviderError, text, "ADODB.Recordset");
    default: return Error(kSqlCommandError, text, "ADODB.Recordset");
  }
}

std::string DateText(double serial) {
  // Whole seconds, rounded; the fraction counts forward from midnight also
  // before 1899, where the serial is negative.
  double day = std::trunc(serial);
  double fraction = std::fabs(serial - day);
  auto seconds = static_cast<int64_t>(std::llround(fraction * 86400.0));
  auto days = static_cast<int64_t>(day);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += serial < 0 ? -1 : 1;
  }
  const automation::CivilDate c = automation::CivilDateOf(days);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld", c.year, c.month, c.day,
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return text;
}

bool ParseDateText(std::string_view text, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  std::string t(automation::Trim(text, automation::kWhiteSpace));
  int used = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) return false;
  if (t.size() > 10) {
    if (t[10] != ' ' && t[10] != 'T') return false;
    int more = 0;
    if (std::sscanf(t.c_str() + 11, "%2d:%2d%n", &h, &mi, &more) != 2) return false;
    size_t at = 11 + static_cast<size_t>(more);
    if (at < t.size()) {
      if (t[at] != ':') return false;
      char* end = nullptr;
      s = std::strtod(t.c_str() + at + 1, &end);
      if (end != t.c_str() + t.size()) return false;
    }
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s < 0 || s >= 60) return false;
  int64_t days = automation::DayNumberOf(y, mo, d);
  double fraction = (h * 3600 + mi * 60 + s) / 86400.0;
  serial = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return true;
}

}  // namespace corvane::platform
