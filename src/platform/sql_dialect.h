// The SQL front: the Jet and SQL Server forms that the host's queries use,
// turned into SQLite's.
//
// "SELECT [DISTINCT | ALL] TOP n ..." (n digits, or "(n)") becomes
// "SELECT [DISTINCT | ALL] ... LIMIT n", for the statement and for every
// parenthesised sub-query alike; the LIMIT goes at the end of the query it
// belongs to (before its closing parenthesis, a ";" or the end). Text inside
// quotes ('...', "..."), brackets ([...]), back quotes and comments is never
// changed, and everything else is copied as it is. Forms that LIMIT cannot
// express raise error kSqlCommandError: "TOP n PERCENT", "TOP ... WITH TIES"
// and TOP in a compound query (UNION, INTERSECT, EXCEPT), where SQLite's
// LIMIT would apply to the whole compound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::platform {

// The error of a query the database rejects (the provider's "errors in command").
inline constexpr int32_t kSqlCommandError = -2147217900;

std::string ToSqlite(std::string_view sql);

}  // namespace corvane::platform
