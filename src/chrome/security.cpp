#include "chrome/security.h"

#include <cmath>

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

// At most this many stamps wait for a lock to go (one per known address).
constexpr size_t kMaxPendingStamps = 256;

// The stamps a lock kept back, each with the time of its request, tried
// again without waiting; one that fails otherwise is dropped (its client's
// next request stamps its rows anew).
void WritePendingStamps(PluginState& st) {
  SessionStamps& s = st.stamps;
  for (auto it = s.pending.begin(); it != s.pending.end();) {
    const auto& [connection, address] = it->first;
    bool written = true;
    try {
      written = MenuWriteUnlessBusy(connection, "UPDATE MenuUsers SET LastSessTime = ? WHERE SecID = ?",
                                         {Variant(automation::Date{it->second}), Variant(address)});
    } catch (const automation::Error&) {
    }
    if (!written) {
      ++it;
      continue;
    }
    s.written[it->first] = StampSecond(automation::Date{it->second});
    it = s.pending.erase(it);
  }
}

// Stamps the client's rows with the database's time, unless this component
// wrote them in this second already; a lock held by another connection puts
// the stamp off to a later request.
void StampSession(PluginState& st, const std::string& address) {
  const automation::Date now = Now();
  SessionStamps::Key key{st.chrome.DbPath, address};
  if (auto it = st.stamps.written.find(key); it != st.stamps.written.end() && it->second == StampSecond(now)) return;
  if (MenuWriteUnlessBusy(
          st.chrome.DbPath, "UPDATE MenuUsers SET LastSessTime = " + std::string(CurrentTimeFunction(st)) + " WHERE SecID = ?",
          {address})) {
    st.stamps.pending.erase(key);
    st.stamps.written[key] = StampSecond(now);
  } else if (st.stamps.pending.size() < kMaxPendingStamps || st.stamps.pending.count(key)) {
    st.stamps.pending[key] = now.serial;
  }
}

}  // namespace

int64_t StampSecond(automation::Date now) { return std::llround(now.serial * 86400.0); }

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
    p.Step(50, [&] { rows = MenuQuery(st, "SELECT UserID, SecureLevel, SecID FROM MenuUsers WHERE SecID = ?", {address}); });
    if (p.Test(60, [&] { return rows.empty(); })) {
      p.Step(70, [&] {
        c.SecurityLevel = 0;
        c.CurrentUser = "None";
      });
      return;
    }
    p.Step(80, [&] { c.SecurityLevel = rows[0].at(1).ToInteger(); });
    p.Step(90, [&] { c.CurrentUser = rows[0].at(0).ToString(); });
    if (!st.stamps.pending.empty()) WritePendingStamps(st);
    p.Step(100, [&] { StampSession(st, address); });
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
