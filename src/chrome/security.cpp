#include "chrome/security.h"

#include "chrome/menu_db.h"
#include "chrome/support.h"
#include "chrome/web_settings.h"
#include "core/host_interface.h"
#include "core/log.h"

namespace corvane::chrome {

namespace {

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether every row's stamp column says it holds the current time (a NULL
// stamp, which compares as NULL, or a missing column counts as not stamped).
bool AllStamped(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    if (row.size() < 4 || !row[3].IsNumber() || !row[3].ToBool()) return false;
  }
  return true;
}

}  // namespace

void XSecurityCheck(PluginState& st, RequestContext& req) {
  Procedure p(st, "XSecurityCheck");
  ChromeSection& c = st.chrome;
  p.Step(10, [&] {
    c.SecurityLevel = 0;
    c.CurrentUser.clear();
  });
  std::string mode;
  p.Step(20, [&] { mode = Upper(c.UseSecurity); });
  if (mode == "ENHANCED") {
    if (p.Test(30, [&] { return !HasMenuDatabase(st); })) return;
    std::string address;
    std::vector<Row> rows;
    p.Step(40, [&] { address = req.ClientAddress(); });
    // The fourth column tells whether a row already holds the time the update
    // would write, so that repeated requests within one tick of the clock do
    // not write the database again.
    p.Step(50, [&] {
      rows = MenuQuery(st,
                       "SELECT UserID, SecureLevel, SecID, LastSessTime = " + std::string(CurrentTimeFunction(st)) +
                           " FROM MenuUsers WHERE SecID = ?",
                       {address});
    });
    if (p.Test(60, [&] { return rows.empty(); })) {
      p.Step(70, [&] {
        c.SecurityLevel = 0;
        c.CurrentUser = "None";
      });
      return;
    }
    p.Step(80, [&] { c.SecurityLevel = rows[0].at(1).ToInteger(); });
    p.Step(90, [&] { c.CurrentUser = rows[0].at(0).ToString(); });
    if (AllStamped(rows)) return;
    p.Step(100, [&] {
      MenuQuery(st, "UPDATE MenuUsers SET LastSessTime = " + std::string(CurrentTimeFunction(st)) + " WHERE SecID = ?",
                {address});
    });
  } else if (mode == "BASIC") {
    std::string name;
    p.Step(110, [&] { name = Upper(req.AuthUser()); });
    if (p.Test(120, [&] { return EndsWith(name, "SET"); })) {
      p.Step(130, [&] {
        c.SecurityLevel = 10;
        c.CurrentUser = "LOCAL";
      });
    } else if (p.Test(140, [&] { return name == "GUEST" || name.empty(); })) {
      p.Step(150, [&] {
        c.SecurityLevel = 0;
        c.CurrentUser = "GUEST";
      });
    } else {
      p.Step(160, [&] {
        c.SecurityLevel = 10;
        c.CurrentUser = name;
      });
    }
  } else if (mode == "NONE") {
    p.Step(170, [&] {
      c.SecurityLevel = 10;
      c.CurrentUser = "NO SECURITY";
    });
  }
}

std::string fnPageName(PluginState& st, RequestContext& req) {
  Procedure p(st, "fnPageName");
  std::string page;
  p.Step(10, [&] {
    const std::string& path = req.PathInfo();
    size_t at = path.rfind('\\');
    page = at == std::string::npos ? path : path.substr(at + 1);
  });
  return page;
}

void LogUnauthorized(PluginState& st, const std::string& mode, const std::string& address, const std::string& what) {
  const std::string who = mode == "ENHANCED" ? st.chrome.CurrentUser : std::string("Anonymous Guest");
  hostapi::WriteLog(st.host.hs, "Unauthorized", who + " at " + address + " attempted to " + what + " at " + GeneralDate(Now()) + ". ");
}

void LogAuthorized(PluginState& st, RequestContext& req) {
  Procedure p(st, "LogAuthorized");
  std::string page;
  p.Step(10, [&] { page = fnPageName(st, req); });
  if (p.Test(20, [&] { return page == "unauthorized.asp"; })) return;
  std::string mode;
  p.Step(30, [&] { mode = Upper(st.chrome.UseSecurity); });
  if (mode == "ENHANCED" || mode == "BASIC") {
    p.Step(40, [&] { LogUnauthorized(st, mode, req.ClientAddress(), "access " + page); });
  }
  p.Step(50, [&] { hostapi::Redirect(req.response(), "/unauthorized.asp"); });
}

void PageHitLog(PluginState& st, RequestContext& req, Procedure& p, const std::string& links_style) {
  std::string value;
  p.Step(1010, [&] {
    value = hostapi::GetIniSetting(st.host.hs, kWebSettingsSection, "logpagehits", "", kWebSettingsFile).ToString();
  });
  if (value == "1") {
    p.Step(1020, [&] {
      std::string text = links_style + " was accessed by ";
      text += st.chrome.CurrentUser.empty() ? req.ClientAddress() : " the user: " + st.chrome.CurrentUser;
      hostapi::WriteLog(st.host.hs, "Web Log", text);
    });
  } else if (value.empty()) {
    p.Step(1030, [&] { hostapi::SaveIniSetting(st.host.hs, kWebSettingsSection, "logpagehits", "0", kWebSettingsFile); });
  }
}

}  // namespace corvane::chrome
