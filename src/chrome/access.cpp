#include "chrome/access.h"

#include "chrome/security.h"
#include "chrome/support.h"
#include "chrome/web_settings.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::chrome {

bool ClientMayChange(PluginState& st, const std::string& what) {
  // The host's include scripts keep the level they compute to themselves, so
  // with them in use the built-in check decides who may change anything.
  if (st.settings.UseExternalIncludes) {
    XStartMiscFunctionsASP(st);
    XSecurityCheck(st);
  }
  const std::string mode = Upper(st.chrome.UseSecurity);
  if ((mode != "ENHANCED" && mode != "BASIC") || st.chrome.SecurityLevel > 0) return true;
  Procedure p(st, "ClientMayChange");
  p.Step(10, [&] {
    LogUnauthorized(st, mode, hostapi::ServerVariables(st.request.CurrentRequest, "REMOTE_ADDR").ToString(), what);
  });
  return false;
}

bool RequestMayChange(PluginState& st, const Variant& request, const std::string& what) {
  Variant previous = st.request.CurrentRequest;
  st.request.CurrentRequest = request;
  if (!st.settings.UseExternalIncludes) {
    XStartMiscFunctionsASP(st);
    XSecurityCheck(st);
  }
  const bool allowed = ClientMayChange(st, what);
  st.request.CurrentRequest = previous;
  return allowed;
}

}  // namespace corvane::chrome
