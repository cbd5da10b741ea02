#include "chrome/web_settings.h"

#include "chrome/support.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::chrome {

namespace {

std::string WebSetting(PluginState& st, const char* key) {
  return hostapi::GetIniSetting(st.host.hs, kWebSettingsSection, key, "", kWebSettingsFile).ToString();
}

}  // namespace

void XStartMiscFunctionsASP(PluginState& st) {
  Procedure p(st, " XStartMiscFunctionsASP");
  ChromeSection& c = st.chrome;
  std::string ips;
  UseSiteFolder(st);
  p.Step(10, [&] { c.DbPath = WebSetting(st, "dbpath"); });
  p.Step(20, [&] { c.RowStyle = WebSetting(st, "rowstyle"); });
  p.Step(30, [&] { c.UseSecurity = WebSetting(st, "usesecurity"); });
  p.Step(40, [&] { c.LinkFileExt = WebSetting(st, "linkfileext"); });
  p.Step(50, [&] { c.DbType = WebSetting(st, "dbtype"); });
  p.Step(60, [&] { c.UseSlideInMenu = WebSetting(st, "useslideinmenu"); });
  p.Step(70, [&] { c.AudreyRowStyle = WebSetting(st, "audreyrowstyle"); });
  p.Step(80, [&] { ips = WebSetting(st, "touchscreenips"); });
  p.Step(90, [&] { c.TouchScreenIps = Split(ips, ","); });
}

bool xStartHeaderASP(PluginState& st, RequestContext& req) {
  Procedure p(st, "xStartHeaderASP");
  ChromeSection& c = st.chrome;
  p.Step(10, [&] { c.TouchScreenClient = false; });
  p.Step(20, [&] {
    Variant v = NumericHSVersion(st);
    c.HostVersionLevel = (v.IsEmpty() ? 0.0f : v.ToSingle()) >= 1.538f ? 1 : 0;
  });
  for (const std::string& ip : c.TouchScreenIps) {
    if (p.Test(30, [&] { return ip == req.ClientAddress(); })) {
      p.Step(40, [&] { c.TouchScreenClient = true; });
      p.Step(50, [&] { c.RowStyle = c.AudreyRowStyle; });
      break;
    }
  }
  if (p.Test(60, [&] {
        const std::string& agent = req.UserAgent();
        return agent.find("Audrey") != std::string::npos || agent.find("QNX") != std::string::npos;
      })) {
    p.Step(70, [&] { c.TouchScreenClient = true; });
    p.Step(80, [&] { c.RowStyle = c.AudreyRowStyle; });
  }
  return c.TouchScreenClient;
}

Variant NumericHSVersion(PluginState& st) {
  Procedure p(st, "NumericHSVersion");
  Variant result;
  std::string s;
  // Any failure leaves the result empty (which counts as 0).
  bool failed = false;
  p.OnFailure([&](const automation::Error&) { failed = true; });
  p.Step(10, [&] { s = hostapi::Version(st.host.hs).ToString(); });
  p.Step(20, [&] {
    s = ReplaceAll(s, "Build", "");
    s = ReplaceAll(s, "Beta", "");
    s = ReplaceAll(s, " ", "");
  });
  p.Step(30, [&] {
    std::vector<std::string> pieces = Split(s, ".");
    if (pieces.empty()) return;
    std::string joined = pieces[0] + ".";
    for (size_t i = 1; i < pieces.size(); ++i) joined += pieces[i];
    s = joined;
  });
  p.Step(40, [&] {
    if (s.empty()) s = "1.538";
  });
  p.Step(50, [&] {
    if (failed) return;
    std::optional<double> n = automation::ParseNumber(s);
    result = Variant(static_cast<float>(n ? *n : 1.6));
  });
  return result;
}

}  // namespace corvane::chrome
