#include "shell/web.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <new>

#include "chrome/access.h"
#include "chrome/kept_start.h"
#include "chrome/script_host.h"
#include "chrome/security.h"
#include "chrome/web_settings.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "core/request_context.h"
#include "grid/refresh.h"
#include "platform/platform.h"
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
  page += kPagePath;
  page += "?ClientAction=xx'  scrolling = 'auto' marginheight = 0>";
  page += "</frameset></html>";
  return page;
}

// The page's one copy: from the page buffer, its kept texts read where they
// lie, into the block that crosses to the host as it is.
automation::MallocText PageBlock(const util::FastString& page) {
  const size_t length = page.Length();
  char* block = static_cast<char*>(std::malloc(length + 1));
  if (!block) throw std::bad_alloc();
  page.CopyTo(block);
  block[length] = '\0';
  return automation::MallocText::Adopt(block, length);
}

bool Posted(const Variant& value) { return !value.ToString().empty(); }

// The setup form's notices of a Save that changed nothing or not all.
constexpr const char* kNotStored = "The settings could not be stored.";
constexpr const char* kRefreshRefused =
    "The settings were not stored: Refresh must be a whole number of seconds from 1 to 3600.";

// Calls a procedure of the host's include scripts through the script host.
template <class... A>
Variant RunScript(PluginState& st, const char* procedure, A&&... args) {
  std::array<Variant, sizeof...(A) + 1> a{Variant(procedure), Variant(std::forward<A>(args))...};
  return automation::Invoke(st.script.ScriptHost, "Run", automation::CallKind::MethodOrGet,
                            automation::Args(a.data(), a.size()));
}

}  // namespace

namespace {

// The request's client action and position, each read once; a query that
// cannot be read leaves no client action (never the previous request's,
// which could repeat a click).
void ReadQuery(PluginState& st, Procedure& p, RequestContext& req) {
  const Variant& request = req.request();
  auto query = [&](const char* key) {
    return (st.host.HostV2 ? hostapi::Item(req.QueryCollection(), key) : hostapi::QueryString(request, key)).ToString();
  };
  const bool query_read = p.Step(10, [&] { req.set_action(query("ClientAction")); });
  if (query_read) p.Step(15, [&] { req.set_seen(query("Seen")); });
}

// A posted form field as hsForm reads it, through the request's Form
// collection asked once.
Variant FormField(PluginState& st, RequestContext& req, const std::string& key) {
  if (!st.host.HostV2) return hostapi::Form(req.request(), key);
  Variant value;
  Procedure q(st, Procedure::IgnoreErrors);
  if (!q.Step(10, [&] { value = hostapi::Item(req.FormCollection(), key); })) {
    q.Step(20, [&] { value = hostapi::Form(req.request(), key); });
  }
  st.err.Clear();
  return value;
}

}  // namespace

Variant DeviceGridAsp(PluginState& st, const Variant& request, const Variant& response) {
  Variant result = Variant(std::string());
  Procedure p(st, "DeviceGridASP");
  p.OnFailure([&](const Error& e) { result = Variant("<HTML>" + e.description() + "</HTML>"); });
  RequestContext req(request, response);
  const Variant& hs = st.host.hs;

  ReadQuery(st, p, req);
  // A client the security check puts at level 0 stores and rebuilds nothing;
  // a check that fails counts as a refusal.
  bool allowed = false;
  if (p.Test(20, [&] { return Posted(FormField(st, req, "Save")); })) {
    p.Step(25, [&] { allowed = chrome::RequestMayChange(st, req, "save the setup"); });
    // A Refresh that is no whole number of seconds from 1 to 3600 would stop
    // every page's polling: the Save is refused and stores nothing.
    Variant refresh;
    bool whole_seconds = false;
    if (allowed) p.Step(27, [&] {
      refresh = FormField(st, req, "Refresh");
      whole_seconds = IsRefreshSeconds(refresh.ToString());
    });
    if (allowed && !whole_seconds) {
      req.notice = kRefreshRefused;
    } else if (allowed) {
      bool stored = p.Step(30, [&] {
        hostapi::SaveIniSetting(hs, kSettingsSection, "Compatibility",
                                FlagText(FormField(st, req, "Compatibility").ToString()), kSettingsFile);
      });
      stored &= p.Step(40, [&] {
        hostapi::SaveIniSetting(hs, kSettingsSection, "ShowInMenu",
                                FlagText(FormField(st, req, "ShowInMenu").ToString()), kSettingsFile);
      });
      stored &= p.Step(50, [&] { hostapi::SaveIniSetting(hs, kSettingsSection, "Server", FormField(st, req, "Server"), kSettingsFile); });
      stored &= p.Step(60, [&] {
        hostapi::SaveIniSetting(hs, kSettingsSection, "Background", FormField(st, req, "Background"), kSettingsFile);
      });
      stored &= p.Step(70, [&] { hostapi::SaveIniSetting(hs, kSettingsSection, "Refresh", refresh, kSettingsFile); });
      // The answer says so when a setting could not be stored.
      if (!stored) req.notice = kNotStored;
      p.Step(80, [&] { LoadSettings(st); });
    }
    p.Step(90, [&] { req.set_action("xx"); });
  } else if (p.Test(100, [&] { return Posted(FormField(st, req, "Rebuild")); })) {
    p.Step(105, [&] { allowed = chrome::RequestMayChange(st, req, "rebuild the grid"); });
    if (allowed) p.Step(110, [&] { InitHW(st, 0); });
    p.Step(120, [&] { req.set_action("xx"); });
  }

  if (p.Test(130, [&] { return !req.action().empty(); })) {
    p.Step(140, [&] { ProcessASP(st, req); });
    p.Step(150, [&] { result = Variant(PageBlock(CurrentPage(st))); });
  } else {
    if (p.Test(160, [&] { return st.settings.PropertiesRefreshNeeded; })) p.Step(170, [&] { InitHW(st, 0); });
    p.Step(180, [&] { result = Variant(Frameset()); });
  }
  p.Step(190, [&] { ClosePage(st); });
  return result;
}

void ProcessASP(PluginState& st, const Variant& request, const Variant& response) {
  // Called by the host on its own: the request's query gives the client
  // action, as for DeviceGridAsp; a query that cannot be read gives none.
  RequestContext req(request, response);
  Procedure q(st, Procedure::IgnoreErrors);
  ReadQuery(st, q, req);
  ProcessASP(st, req);
}

void ProcessASP(PluginState& st, RequestContext& req) {
  Procedure p(st, "ProcessASP 0");
  p.Step(10, [&] {
    st.request.ScriptFailureLogged = false;
    OpenPage(st);
  });
  if (p.Test(40, [&] { return st.settings.UseExternalIncludes; })) {
    // Chrome from the host's include scripts. Without a loaded script host
    // every script call fails (logged) and the page is drawn with the
    // built-in cells and header.
    if (p.Test(50, [&] { return st.script.ScriptHostReady; })) {
      p.Step(60, [&] { RunScript(st, "setObjects", req.request(), req.response()); });
    } else {
      // The first page with the scripts loads them.
      p.Step(65, [&] { chrome::HTMLInit(st); });
      p.Step(70, [&] { RunScript(st, "setObjects", req.request(), req.response()); });
      p.Step(75, [&] { chrome::HTMLBuild(st); });
      p.Step(80, [&] { RunScript(st, "startmiscfunctionsasp"); });
    }
    p.Step(90, [&] { RunScript(st, "SecurityCheck"); });
    p.Step(100, [&] { st.chrome.TouchScreenClient = RunScript(st, "startheaderasp").ToBool(); });
  } else if (req.chrome_checked) {
    // A Save or Rebuild has run the start and the check for this request.
    p.Step(130, [&] { st.chrome.TouchScreenClient = chrome::xStartHeaderASP(st, req); });
  } else if (chrome::UseKeptStart(st, req)) {
    req.chrome_checked = true;  // the kept start and check stand for this request's
  } else {
    const chrome::StartInputs inputs = chrome::BeforeStart(st, req);
    p.Step(110, [&] { chrome::XStartMiscFunctionsASP(st); });
    p.Step(120, [&] { chrome::XSecurityCheck(st, req); });
    req.chrome_checked = true;
    p.Step(130, [&] { st.chrome.TouchScreenClient = chrome::xStartHeaderASP(st, req); });
    chrome::KeepStart(st, req, inputs);
  }
  p.Step(140, [&] { grid::DrawDeviceGrid(st, req); });
}

Variant hsForm(PluginState& st, const Variant& request, const std::string& key) {
  RequestContext req(request, Variant());
  return FormField(st, req, key);
}

Variant SelectMenu(PluginState& st, const Variant& strMenu) {
  // A menu text that cannot be read as text names no entry.
  std::string menu;
  Procedure quiet(st, Procedure::IgnoreErrors);
  const bool is_text = quiet.Step(10, [&] { menu = strMenu.ToString(); });
  Procedure p(st, menu + " SelectMenu");
  if (is_text && menu == "Device Grid") {
    p.Step(20, [&] {
      platform::Current().StartRegisteredProgram("Iexplore", st.settings.WebServerUrl + kPagePath);
    });
  }
  return {};
}

std::string GenPage(PluginState&, const std::string&) { return ""; }

}  // namespace corvane
