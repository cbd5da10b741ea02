// SQLite databases, named by ADO-style connection strings.
//
// Connection string: "key=value" pairs separated by ";". Keys match without
// regard to case and surrounding blanks; a value may be quoted with " or '
// (to hold a ";"). Only "Data Source" is used; "Provider" and every other key
// are ignored. The data source is a path in the host's form (host_path.h:
// backslashes are separators, case-insensitive match); a relative path is
// taken from the site folder (platform.h). A drive letter ("C:\...") names
// nothing on this system and is refused.
//
//   Provider=Microsoft.Jet.OLEDB.4.0;Data Source=config\menus.db
//   Data Source=/srv/site/config/menus.db
//
// Each connection string is opened once and kept for the life of the process
// (or until `CloseDatabases`, or until the file under its path is another
// one: a database replaced or removed is opened again at its next use),
// read-write but never created (a missing file is an error, no empty database
// appears), in WAL journal mode, so a read never waits for a writer. Another
// connection's lock is never waited for: a write that meets one fails at once
// as busy. A failed open is not kept: the next use tries again. Every opened
// database knows the SQL functions Now() and GetDate() (the platform's local
// date and time as "YYYY-MM-DD HH:MM:SS").
//
// Failures are automation errors: kProviderError for a database that is
// missing, locked, damaged or no database at all, kSqlCommandError
// (sql_dialect.h) for a query it rejects, kConnectionInvalid for a
// connection string without a data source.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/error.h"

namespace corvane::platform {

inline constexpr int32_t kProviderError = -2147467259;
inline constexpr int32_t kConnectionInvalid = 3709;

// The data source of a connection string ("" when it names none).
std::string DataSourceOf(std::string_view connection);

// The local path of a data source.
std::string DatabasePath(std::string_view data_source);

// The open database of a connection string.
sqlite3* OpenDatabase(std::string_view connection);

// A number that changes whenever the open database of the connection string
// may have been changed, by this process or another (its folder's watch,
// platform.h: a write, a log written, the file replaced); nothing when the
// connection is not open or the platform cannot tell.
std::optional<uint64_t> DatabaseChangeCount(std::string_view connection);

// Closes every kept database.
void CloseDatabases();

// A prepared statement of `db`, kept between uses so a query that runs on
// every request is parsed once. `Take` hands one out (from the cache, or newly
// prepared; SQLite's error when it does not prepare), with `end` set to where
// its statement ends in `sql`; `Give` resets it and keeps it for the next
// `Take` of the same text (a few dozen per database, the oldest dropped).
struct PreparedStatement {
  sqlite3_stmt* stmt = nullptr;
  size_t end = 0;
};
PreparedStatement TakeStatement(sqlite3* db, const std::string& sql);
void GiveStatement(sqlite3* db, const std::string& sql, PreparedStatement statement);

// The automation error for SQLite's result `rc` on `db` (nullptr when none).
automation::Error DatabaseError(sqlite3* db, int rc, std::string_view context);

// Local date and time text for SQLite, "YYYY-MM-DD HH:MM:SS", of an automation
// date serial, and the serial of such a text (also "YYYY-MM-DD",
// "YYYY-MM-DD HH:MM", a "T" between date and time, fractions of a second).
std::string DateText(double serial);
bool ParseDateText(std::string_view text, double& serial);

}  // namespace corvane::platform
