#include "shell/web.h"

#include <array>
#include <memory>

#include "chrome/access.h"
#include "chrome/security.h"
#include "chrome/web_settings.h"
#include "grid/refresh.h"
#include "grid/screen.h"
#include "platform/platform.h"
#include "shell/host_interface.h"
#include "shell/procedure.h"
#include "shell/settings.h"
#include "util/fast_string.h"

namespace corvane {

using automation::Error;

namespace {

// The first answer of the device page: three frames, the visible one loading
// the device screen.
std::string Frameset() {
  std::string page;
  page += "<html><head><title>Haldric</title></head><frameset frameborder=\"no\" border=\"0\" rows = \"0,0,*\">";
  page += "<frame name = 'hidden' scrolling = 'no' marginheight = 0>";
  page += "<frame name = 'poll'   scrolling = 'no' marginheight = 0>";
  page += "<frame name = 'visible'  src='";
  page += grid::kPagePath;
  page += "?ClientAction=xx'  scrolling = 'auto' marginheight = 0>";
  page += "</frameset></html>";
  return page;
}

bool Posted(const Variant& value) { return !value.ToString().empty(); }

// Calls a procedure of the host's include scripts through the script host.
template <class... A>
Variant RunScript(PluginState& st, const char* procedure, A&&... args) {
  std::array<Variant, sizeof...(A) + 1> a{Variant(procedure), Variant(std::forward<A>(args))...};
  return automation::Invoke(st.script.ScriptHost, "Run", automation::CallKind::MethodOrGet,
                            automation::Args(a.data(), a.size()));
}

}  // namespace

Variant DeviceGridAsp(PluginState& st, const Variant& request, const Variant& response) {
  std::string result;
  Procedure p(st, "DeviceGridASP");
  p.OnFailure([&](const Error& e) { result = "<HTML>" + e.description() + "</HTML>"; });
  std::string& action = st.request.ClientAction;
  const Variant& hs = st.host.hs;

  // A query that cannot be read leaves no client action behind (never the
  // previous request's, which could repeat a click).
  p.Step(10, [&] {
    action.clear();
    action = (st.host.HostV2 ? hostapi::QueryStringItem(request, "ClientAction")
                             : hostapi::QueryString(request, "ClientAction"))
                 .ToString();
  });
  // A client the security check puts at level 0 stores and rebuilds nothing;
  // a check that fails counts as a refusal.
  bool allowed = false;
  if (p.Test(20, [&] { return Posted(hsForm(st, request, "Save")); })) {
    p.Step(25, [&] { allowed = chrome::RequestMayChange(st, request, "save the setup"); });
    if (allowed) {
    p.Step(30, [&] {
      hostapi::SaveIniSetting(hs, kSettingsSection, "Compatibility",
                              grid::FlagText(hsForm(st, request, "Compatibility").ToString()), kSettingsFile);
    });
    p.Step(40, [&] {
      hostapi::SaveIniSetting(hs, kSettingsSection, "ShowInMenu",
                              grid::FlagText(hsForm(st, request, "ShowInMenu").ToString()), kSettingsFile);
    });
    p.Step(50, [&] { hostapi::SaveIniSetting(hs, kSettingsSection, "Server", hsForm(st, request, "Server"), kSettingsFile); });
    p.Step(60, [&] {
      hostapi::SaveIniSetting(hs, kSettingsSection, "Background", hsForm(st, request, "Background"), kSettingsFile);
    });
    p.Step(70, [&] { hostapi::SaveIniSetting(hs, kSettingsSection, "Refresh", hsForm(st, request, "Refresh"), kSettingsFile); });
    p.Step(80, [&] { LoadSettings(st); });
    }
    p.Step(90, [&] { action = "xx"; });
  } else if (p.Test(100, [&] { return Posted(hsForm(st, request, "Rebuild")); })) {
    p.Step(105, [&] { allowed = chrome::RequestMayChange(st, request, "rebuild the grid"); });
    if (allowed) p.Step(110, [&] { InitHW(st, 0); });
    p.Step(120, [&] { action = "xx"; });
  }

  if (p.Test(130, [&] { return !action.empty(); })) {
    p.Step(140, [&] { ProcessASP(st, request, response); });
    p.Step(150, [&] {
      if (!st.request.PageBuffer) throw Error(automation::err::kObjectNotSet);
      result = st.request.PageBuffer->Value();
    });
  } else {
    if (p.Test(160, [&] { return st.settings.PropertiesRefreshNeeded; })) p.Step(170, [&] { InitHW(st, 0); });
    p.Step(180, [&] { result = Frameset(); });
  }
  p.Step(190, [&] { st.request.PageBuffer.reset(); });
  return Variant(result);
}

void ProcessASP(PluginState& st, const Variant& request, const Variant& response) {
  Procedure p(st, "ProcessASP 0");
  p.Step(10, [&] { st.request.PageBuffer = std::make_unique<util::FastString>(); });
  p.Step(20, [&] { st.request.CurrentRequest = request; });
  p.Step(30, [&] { st.request.CurrentResponse = response; });
  if (p.Test(40, [&] { return st.settings.UseExternalIncludes; })) {
    // Chrome from the host's include scripts. Without a loaded script host
    // every script call fails (logged) and the grid is still drawn.
    if (p.Test(50, [&] { return st.script.ScriptHostReady; })) {
      p.Step(60, [&] { RunScript(st, "setObjects", request, response); });
    } else {
      p.Step(70, [&] { RunScript(st, "setObjects", request, response); });
      p.Step(80, [&] { RunScript(st, "startmiscfunctionsasp"); });
    }
    p.Step(90, [&] { RunScript(st, "SecurityCheck"); });
    p.Step(100, [&] { st.chrome.TouchScreenClient = RunScript(st, "startheaderasp").ToBool(); });
  } else {
    p.Step(110, [&] { chrome::XStartMiscFunctionsASP(st); });
    p.Step(120, [&] { chrome::XSecurityCheck(st); });
    p.Step(130, [&] { st.chrome.TouchScreenClient = chrome::xStartHeaderASP(st); });
  }
  p.Step(140, [&] { grid::DrawDeviceGrid(st); });
  p.Step(150, [&] { st.request.CurrentRequest = Variant(); });
  p.Step(160, [&] { st.request.CurrentResponse = Variant(); });
}

Variant hsForm(PluginState& st, const Variant& request, const std::string& key) {
  if (!st.host.HostV2) return hostapi::Form(request, key);
  Variant value;
  bool read = false;
  Procedure q(st, Procedure::IgnoreErrors);
  q.Step(10, [&] {
    value = hostapi::FormItem(request, key);
    read = true;
  });
  if (!read) q.Step(20, [&] { value = hostapi::Form(request, key); });
  st.err.Clear();
  return value;
}

Variant SelectMenu(PluginState& st, const Variant& strMenu) {
  // A menu text that cannot be read as text names no entry.
  std::string menu;
  bool is_text = false;
  Procedure quiet(st, Procedure::IgnoreErrors);
  quiet.Step(10, [&] {
    menu = strMenu.ToString();
    is_text = true;
  });
  Procedure p(st, menu + " SelectMenu");
  if (is_text && menu == "Device Grid") {
    p.Step(20, [&] {
      platform::Current().StartRegisteredProgram("Iexplore", st.settings.WebServerUrl + grid::kPagePath);
    });
  }
  return {};
}

std::string GenPage(PluginState&, const std::string&) { return ""; }

}  // namespace corvane
