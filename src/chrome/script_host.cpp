#include "chrome/script_host.h"

#include <filesystem>

#include "automation/dispatch.h"
#include "chrome/include_scan.h"
#include "chrome/support.h"
#include "platform/create_object.h"
#include "platform/host_path.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::chrome {

using automation::Call;
using automation::Error;
using automation::Put;

const char* const kScriptPrelude =
    "Dim Request, Response\r\n"
    "sub setObjects(pRequest,pResponse)\r\n"
    "Set Request = pRequest\r\n"
    "Set Response = pResponse\r\n"
    "End sub\r\n";

namespace {

// The include files of every page, relative to the host's HTML folder.
const char* const kPageIncludes[] = {
    "includes\\style.asp",
    "includes\\misc_functions.asp",
    "includes\\header.asp",
    "includes\\menu_functions.asp",
};

std::string IncludePath(const std::string& app_path, const std::string& name, IncludeRule rule) {
  if (name.find("\\\\") != std::string::npos || name.find(':') != std::string::npos) return name;
  std::string folder = app_path + (rule == IncludeRule::Html ? "\\HTML" : "\\Scripts");
  if (!name.empty() && name.front() == '\\') return folder + name;
  return folder + "\\" + name;
}

// The same file however its name was spelled (slashes, letter case, "..").
std::string FileKey(const std::string& host_path) {
  return std::filesystem::path(platform::LocalPath(host_path)).lexically_normal().string();
}

void Accumulate(PluginState& st, const std::string& fileName, const Variant& scriptHost, IncludeRule rule,
                LoadedIncludes& loaded) {
  const bool html = rule == IncludeRule::Html;
  Procedure p(st, html ? "AccumulateHTMLReferences" : "AccumulateReferences");
  std::string path;
  std::string text;
  Variant fso;
  p.Step(10, [&] { path = IncludePath(hostapi::GetAppPath(st.host.hs).ToString(), fileName, rule); });
  p.Step(20, [&] { fso = platform::CreateObject("Scripting.FileSystemObject"); });
  if (p.Test(30, [&] { return !Call(fso, "FileExists", path).ToBool(); })) return;
  if (p.Test(40, [&] { return !loaded.insert(FileKey(path)).second; })) return;
  p.Step(50, [&] { text = Call(Call(fso, "OpenTextFile", path, int32_t{1}), "ReadAll").ToString(); });
  if (html) {
    p.Step(60, [&] { text = ReplaceAll(ReplaceAll(ReplaceAll(text, "<%", ""), "%>", ""), "<!--", "'"); });
  }
  p.Step(70, [&] {
    text = CutIncludeDirectives(std::move(text), rule, [&](const IncludeName& include) {
      Accumulate(st, include.name, scriptHost, include.rule, loaded);
    });
  });
  if (html) p.Step(80, [&] { text = ReplaceAll(text, "HTTP_USER_AGENT", "REMOTE_ADDR"); });
  p.Step(90, [&] {
    try {
      Call(scriptHost, "AddCode", text);
    } catch (const Error& e) {
      // The script host names the line; the log entry should name the file,
      // as the system knows it.
      throw Error(e.number(), e.description() + " in " + platform::LocalPath(path), e.source());
    }
  });
}

}  // namespace

void HTMLInit(PluginState& st) {
  Procedure p(st, "HTMLInit");
  Variant& host = st.script.ScriptHost;
  p.Step(10, [&] { host = platform::CreateObject("MSScriptControl.ScriptControl"); });
  p.Step(20, [&] { Put(host, "Language", "VBScript"); });
  p.Step(30, [&] { Put(host, "AllowUI", true); });
  p.Step(40, [&] { Call(host, "AddObject", "hs", st.host.hs, true); });
  p.Step(50, [&] {
    Put(host, "Timeout",
        hostapi::GetIniSetting(st.host.hs, "Corvane", "ScriptTimeout", kDefaultScriptTimeout, "Brisset.ini"));
  });
  p.Step(60, [&] { Call(host, "AddCode", kScriptPrelude); });
}

void HTMLBuild(PluginState& st) {
  Procedure p(st, "HTMLBuild");
  LoadedIncludes loaded;
  int32_t step = 10;
  for (const char* name : kPageIncludes) {
    p.Step(step, [&] { AccumulateHTMLReferences(st, name, st.script.ScriptHost, loaded); });
    step += 10;
  }
  p.Step(step, [&] { st.script.ScriptHostReady = true; });
}

void AccumulateHTMLReferences(PluginState& st, const std::string& fileName, const Variant& scriptHost,
                              LoadedIncludes& loaded) {
  Accumulate(st, fileName, scriptHost, IncludeRule::Html, loaded);
}

void AccumulateReferences(PluginState& st, const std::string& fileName, const Variant& scriptHost,
                          LoadedIncludes& loaded) {
  Accumulate(st, fileName, scriptHost, IncludeRule::Script, loaded);
}

}  // namespace corvane::chrome
