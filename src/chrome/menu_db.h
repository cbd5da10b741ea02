// Queries against the host's menu database, the connection string being the
// web setting "dbpath". Values from the request or the client's identity go
// in only as bound parameters ("?" in the query text, in order).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"
#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

using Row = std::vector<Variant>;

// The engine behind the queries. A failure (no database, a rejected query)
// is thrown as an automation error.
class MenuDatabase {
 public:
  virtual ~MenuDatabase() = default;
  virtual std::vector<Row> Query(const std::string& connection, std::string_view sql,
                                 const std::vector<Variant>& params) = 0;
  // A statement that changes rows, tried without waiting: false when another
  // connection holds the database locked (nothing done).
  virtual bool WriteUnlessBusy(const std::string& connection, std::string_view sql,
                               const std::vector<Variant>& params) {
    Query(connection, sql, params);
    return true;
  }
};

// The rows of a query, field values in column order (no rows: empty).
std::vector<Row> MenuQuery(PluginState& st, std::string_view sql, std::vector<Variant> params = {});

// MenuDatabase::WriteUnlessBusy of the engine in use, on a connection string.
bool MenuWriteUnlessBusy(const std::string& connection, std::string_view sql, std::vector<Variant> params);

// The change count of the menu database `connection` (platform/database.h),
// asked once a request.
std::optional<uint64_t> MenuDatabaseCount(RequestContext& req, const std::string& connection);

// The database is used only while dbpath is neither empty nor "NA".
bool HasMenuDatabase(const PluginState& st);

// Jet (Access) unless dbtype is exactly "SQL Server": the SQL function for
// the database's current date and time.
std::string_view CurrentTimeFunction(const PluginState& st);

// The engine in use unless a test installs another: the platform's record set.
MenuDatabase& PlatformMenuDatabase();

// Installs another engine for the lifetime of the object (tests).
class ScopedMenuDatabase {
 public:
  explicit ScopedMenuDatabase(MenuDatabase& db);
  ~ScopedMenuDatabase();
  ScopedMenuDatabase(const ScopedMenuDatabase&) = delete;
  ScopedMenuDatabase& operator=(const ScopedMenuDatabase&) = delete;

 private:
  MenuDatabase* previous_;
};

}  // namespace corvane::chrome
