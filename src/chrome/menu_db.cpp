#include "chrome/menu_db.h"

#include "automation/error.h"

namespace corvane::chrome {

namespace {

MenuDatabase*& Installed() {
  static MenuDatabase* db = nullptr;
  return db;
}

// The platform's record-set engine.
class PlatformDatabase : public MenuDatabase {
 public:
  std::vector<Row> Query(const std::string&, std::string_view, const std::vector<Variant>&) override {
    throw automation::Error(automation::err::kCannotCreateObject);
  }
};

MenuDatabase& Current() {
  static PlatformDatabase platform_db;
  return Installed() ? *Installed() : platform_db;
}

}  // namespace

std::vector<Row> MenuQuery(PluginState& st, std::string_view sql, std::vector<Variant> params) {
  return Current().Query(st.chrome.DbPath, sql, params);
}

bool HasMenuDatabase(const PluginState& st) { return !st.chrome.DbPath.empty() && st.chrome.DbPath != "NA"; }

std::string_view CurrentTimeFunction(const PluginState& st) {
  return st.chrome.DbType == "SQL Server" ? "GetDate()" : "Now()";
}

ScopedMenuDatabase::ScopedMenuDatabase(MenuDatabase& db) : previous_(Installed()) { Installed() = &db; }
ScopedMenuDatabase::~ScopedMenuDatabase() { Installed() = previous_; }

}  // namespace corvane::chrome
