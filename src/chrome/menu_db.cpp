#include "chrome/menu_db.h"

#include "automation/error.h"
#include "chrome/kept_header.h"
#include "platform/database.h"
#include "platform/recordset.h"

namespace corvane::chrome {

namespace {

MenuDatabase*& Installed() {
  static MenuDatabase* db = nullptr;
  return db;
}

// The platform's record set: opened with the query and its bound values,
// taken whole, then closed.
class PlatformDatabase : public MenuDatabase {
 public:
  std::vector<Row> Query(const std::string& connection, std::string_view sql,
                         const std::vector<Variant>& params) override {
    platform::Recordset rs;
    rs.OpenWithParams(sql, params, connection);
    if (!rs.IsOpen()) return {};  // a statement without result columns
    std::vector<Row> rows = rs.TakeRows();
    rs.Close();
    return rows;
  }
  bool WriteUnlessBusy(const std::string& connection, std::string_view sql,
                       const std::vector<Variant>& params) override {
    platform::Recordset rs;
    return rs.ExecuteUnlessBusy(sql, params, connection);
  }
};

MenuDatabase& Current() { return Installed() ? *Installed() : PlatformMenuDatabase(); }

}  // namespace

MenuDatabase& PlatformMenuDatabase() {
  static PlatformDatabase platform_db;
  return platform_db;
}

std::vector<Row> MenuQuery(PluginState& st, std::string_view sql, std::vector<Variant> params) {
  NoteMenuQuery(st);
  return Current().Query(st.chrome.DbPath, sql, params);
}

bool MenuWriteUnlessBusy(const std::string& connection, std::string_view sql, std::vector<Variant> params) {
  return Current().WriteUnlessBusy(connection, sql, params);
}

std::optional<uint64_t> MenuDatabaseCount(RequestContext& req, const std::string& connection) {
  if (const std::optional<uint64_t>* count = req.Count(connection)) return *count;
  const std::optional<uint64_t> count = platform::DatabaseChangeCount(connection);
  req.SetCount(connection, count);
  return count;
}

bool HasMenuDatabase(const PluginState& st) { return !st.chrome.DbPath.empty() && st.chrome.DbPath != "NA"; }

std::string_view CurrentTimeFunction(const PluginState& st) {
  return st.chrome.DbType == "SQL Server" ? "GetDate()" : "Now()";
}

ScopedMenuDatabase::ScopedMenuDatabase(MenuDatabase& db) : previous_(Installed()) { Installed() = &db; }
ScopedMenuDatabase::~ScopedMenuDatabase() { Installed() = previous_; }

}  // namespace corvane::chrome
