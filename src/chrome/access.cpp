#include "chrome/access.h"

#include "chrome/security.h"
#include "chrome/support.h"
#include "chrome/web_settings.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::chrome {

bool ClientMayChange(PluginState& st, RequestContext& req, const std::string& what) {
  // The host's include scripts keep the level they compute to themselves, so
  // with them in use the built-in check decides who may change anything.
  if (st.settings.UseExternalIncludes) {
    XStartMiscFunctionsASP(st);
    XSecurityCheck(st, req);
  }
  const std::string mode = Upper(st.chrome.UseSecurity);
  if ((mode != "ENHANCED" && mode != "BASIC") || st.chrome.SecurityLevel > 0) return true;
  Procedure p(st, "ClientMayChange");
  p.Step(10, [&] {
    LogUnauthorized(st, mode, req.ClientAddress(), what);
  });
  return false;
}

bool RequestMayChange(PluginState& st, RequestContext& req, const std::string& what) {
  if (!st.settings.UseExternalIncludes) {
    XStartMiscFunctionsASP(st);
    XSecurityCheck(st, req);
  }
  return ClientMayChange(st, req, what);
}

}  // namespace corvane::chrome
