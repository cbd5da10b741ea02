#include "chrome/access.h"

#include "chrome/security.h"
#include "chrome/support.h"
#include "chrome/web_settings.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::chrome {

namespace {

// The built-in chrome start and security check, once per request.
void CheckOnce(PluginState& st, RequestContext& req) {
  if (req.chrome_checked) return;
  XStartMiscFunctionsASP(st);
  XSecurityCheck(st, req);
  req.chrome_checked = true;
}

}  // namespace

bool MayChange(const PluginState& st) {
  const std::string mode = Upper(st.chrome.UseSecurity);
  return (mode != "ENHANCED" && mode != "BASIC") || st.chrome.SecurityLevel > 0;
}

bool ClientMayChange(PluginState& st, RequestContext& req, const std::string& what) {
  // The host's include scripts keep the level they compute to themselves, so
  // with them in use the built-in check decides who may change anything.
  if (st.settings.UseExternalIncludes) CheckOnce(st, req);
  if (MayChange(st)) return true;
  const std::string mode = Upper(st.chrome.UseSecurity);
  Procedure p(st, "ClientMayChange");
  p.Step(10, [&] {
    LogUnauthorized(st, mode, req.ClientAddress(), what);
  });
  return false;
}

bool RequestMayChange(PluginState& st, RequestContext& req, const std::string& what) {
  if (!st.settings.UseExternalIncludes) CheckOnce(st, req);
  return ClientMayChange(st, req, what);
}

}  // namespace corvane::chrome
