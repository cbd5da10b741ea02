#include "chrome/html_switches.h"

#include "automation/dispatch.h"
#include "chrome/custom_header.h"
#include "chrome/format_cell.h"
#include "chrome/kept_header.h"
#include "chrome/security.h"
#include "chrome/web_settings.h"
#include "core/procedure.h"

namespace corvane::chrome {

namespace {

// The built-in chrome's start, which the scripts' start stood in for: the
// built-in header and cells draw with the web settings, the client's level
// and kind.
void StartBuiltInChrome(PluginState& st, RequestContext& req) {
  XStartMiscFunctionsASP(st);
  XSecurityCheck(st, req);
  st.chrome.TouchScreenClient = xStartHeaderASP(st, req);
}

// Runs a procedure of the host's include scripts for its text. When the
// script host cannot give it (none loaded, the procedure missing or failing)
// the failure is logged, only the first one of a request, and the caller
// falls back to the built-in chrome.
template <class F>
bool FromScript(PluginState& st, const char* label, std::string& text, F&& run) {
  Procedure p(st, label, st.request.ScriptFailureLogged ? Procedure::IgnoreErrors : Procedure::LogErrors);
  if (p.Step(10, [&] { text = run().ToString(); })) return true;
  st.request.ScriptFailureLogged = true;
  return false;
}

}  // namespace

std::string HTMLFormatCell(PluginState& st, const std::string& text, const std::string& cls,
                           const std::string& colspan, const std::string& align) {
  std::string cell;
  if (st.settings.UseExternalIncludes &&
      FromScript(st, "HTMLFormatCell", cell,
                 [&] { return automation::Call(st.script.ScriptHost, "Run", "FormatCell", text, cls, colspan, align); })) {
    return cell;
  }
  return FormatCell(st, text, cls, colspan, align);
}

void AddHTMLFormatCell(PluginState& st, util::FastString& page, const std::string& text, const std::string& cls,
                       const std::string& colspan, const std::string& align) {
  if (st.settings.UseExternalIncludes || st.chrome.TouchScreenClient) {
    page.Add(HTMLFormatCell(st, text, cls, colspan, align));
    return;
  }
  // The built-in cell for an ordinary browser, as FormatCell writes it,
  // written straight into the page.
  Procedure p(st, " FormatCell");
  p.Step(60, [&] {
    page.AddWith([&](std::string& out) {
      out += "<td class=\"";
      out += cls;
      out += "\" ";
      if (!colspan.empty()) {
        out += "colspan=\"";
        out += colspan;
        out += "\" ";
      }
      if (!align.empty()) {
        out += "align=\"";
        out += align;
        out += "\" ";
      }
      out += ">";
      out += text;
      out += "</td>";
    });
  });
}

std::string HTMLCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters) {
  std::string header;
  if (st.settings.UseExternalIncludes &&
      FromScript(st, "HTMLCustomHeader", header,
                 [&] { return automation::Call(st.script.ScriptHost, "Run", "CustomHeader", parameters); })) {
    return header;
  }
  // The page's one header, drawn before its cells: the built-in chrome is
  // started here for both.
  if (!st.settings.UseExternalIncludes) return KeptCustomHeader(st, req, parameters);
  StartBuiltInChrome(st, req);
  Variant arg = parameters;  // the array form is resized in place
  return CustomHeader(st, req, arg);
}

void AddHTMLCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters, util::FastString& page) {
  if (!st.settings.UseExternalIncludes) {
    AddKeptCustomHeader(st, req, parameters, page);
    return;
  }
  page.Add(HTMLCustomHeader(st, req, parameters));
}

}  // namespace corvane::chrome
