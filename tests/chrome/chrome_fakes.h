// Stand-ins for the chrome's tests: files and registry values in memory (the
// objects "Scripting.FileSystemObject" and "WScript.Shell"), a menu database
// that answers queries by their text, a fixed clock, and a plug-in state on
// a fake host with a request from a given client.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/dispatch.h"
#include "chrome/menu_db.h"
#include "chrome/support.h"
#include "core/request_context.h"
#include "core/state.h"
#include "support/fake_host.h"
#include "support/layered_platform.h"

namespace corvane::testing {

using automation::Args;
using automation::FunctionObject;
using automation::MakeRef;

// Files by full path (as the chrome builds them: app path and "\html\…").
class FakeObjects {
 public:
  FakeObjects()
      : made_([this](std::string_view id) -> std::optional<Variant> {
          created.emplace_back(id);
          if (automation::EqualsNoCase(id, "Scripting.FileSystemObject")) return FileSystem();
          if (automation::EqualsNoCase(id, "WScript.Shell")) return Shell();
          throw automation::Error(automation::err::kCannotCreateObject);
        }) {}

  std::map<std::string, std::string> files;
  std::map<std::string, std::string> registry;
  std::vector<std::string> created;
  std::vector<std::string> reads;  // paths asked for with FileExists

 private:
  Variant FileSystem() {
    auto fso = MakeRef<FunctionObject>("FileSystemObject");
    fso->On("FileExists", [this](Args a) {
         reads.push_back(a[0].ToString());
         return Variant(files.count(a[0].ToString()) != 0);
       })
        .On("GetFile", [this](Args a) {
          auto it = files.find(a[0].ToString());
          if (it == files.end()) throw automation::Error(automation::err::kFileNotFound);
          auto f = MakeRef<FunctionObject>("File");
          f->Value("Size", Variant(static_cast<double>(it->second.size())));
          return Variant(f);
        })
        .On("OpenTextFile", [this](Args a) {
          auto it = files.find(a[0].ToString());
          if (it == files.end()) throw automation::Error(automation::err::kFileNotFound);
          auto ts = MakeRef<FunctionObject>("TextStream");
          ts->Value("ReadAll", Variant(it->second)).On("Close", [](Args) { return Variant(); });
          return Variant(ts);
        });
    return Variant(fso);
  }
  Variant Shell() {
    auto sh = MakeRef<FunctionObject>("WshShell");
    sh->On("RegRead", [this](Args a) {
      auto it = registry.find(a[0].ToString());
      if (it == registry.end()) throw automation::Error(-2147024894, "Invalid root in registry key");
      return Variant(it->second);
    });
    return Variant(sh);
  }
  MadeObjects made_;
};

// Answers each query by the first rule whose text the query contains; every
// query is recorded with its parameters.
class FakeMenuDb : public chrome::MenuDatabase {
 public:
  FakeMenuDb() : scope_(*this) {}
  struct Rule {
    std::string contains;
    std::vector<chrome::Row> rows;
    bool fail = false;
    std::optional<Variant> first_param;  // the rule applies only to this first bound value
  };
  std::vector<Rule> rules;
  std::vector<std::pair<std::string, std::vector<Variant>>> queries;
  std::vector<std::string> connections;
  bool busy = false;  // writes find the database locked by another connection

  FakeMenuDb& On(std::string contains, std::vector<chrome::Row> rows) {
    rules.push_back({std::move(contains), std::move(rows), false, std::nullopt});
    return *this;
  }
  FakeMenuDb& OnParam(std::string contains, Variant first_param, std::vector<chrome::Row> rows) {
    rules.push_back({std::move(contains), std::move(rows), false, std::move(first_param)});
    return *this;
  }
  FakeMenuDb& Fail(std::string contains) {
    rules.push_back({std::move(contains), {}, true, std::nullopt});
    return *this;
  }

  std::vector<chrome::Row> Query(const std::string& connection, std::string_view sql,
                                 const std::vector<Variant>& params) override {
    connections.push_back(connection);
    queries.emplace_back(std::string(sql), params);
    for (const Rule& r : rules) {
      if (std::string_view(sql).find(r.contains) == std::string_view::npos) continue;
      if (r.first_param && (params.empty() || !(params[0] == *r.first_param))) continue;
      if (r.fail) throw automation::Error(-2147467259, "Unspecified error");
      return r.rows;
    }
    return {};
  }
  bool WriteUnlessBusy(const std::string& connection, std::string_view sql,
                       const std::vector<Variant>& params) override {
    if (!busy) {
      Query(connection, sql, params);
      return true;
    }
    connections.push_back(connection);
    queries.emplace_back(std::string(sql), params);
    return false;
  }

 private:
  chrome::ScopedMenuDatabase scope_;
};

// 2 March 2024 14:05:09.
inline automation::Date FixedNow() { return automation::Date{45353 + (14 * 3600 + 5 * 60 + 9) / 86400.0}; }

// A plug-in state on `host` serving a request from `address`.
struct ChromeFixture {
  ChromeFixture(std::string address = "192.168.1.20", std::map<std::string, std::string> vars = {})
      : clock(FixedNow()) {
    host.app_path = "C:\\HS";
    st.host.hs = host.hs();
    vars.emplace("REMOTE_ADDR", std::move(address));
    req = RequestContext(MakeRequest({}, {}, vars), MakeResponse(&redirects));
  }
  void File(const std::string& relative, std::string text) { objects.files["C:\\HS" + relative] = std::move(text); }
  std::vector<LogEntry> Errors() const {
    std::vector<LogEntry> out;
    for (const auto& e : host.log)
      if (e.type == "Corvane") out.push_back(e);
    return out;
  }

  FakeHost host;
  FakeObjects objects;
  FixedClock clock;
  std::vector<std::string> redirects;
  PluginState st;
  RequestContext req;
};

}  // namespace corvane::testing
