#include "chrome/file_contents.h"

#include "automation/dispatch.h"
#include "chrome/kept_header.h"
#include "chrome/support.h"
#include "core/host_interface.h"
#include "platform/site_files.h"
#include "util/fast_string.h"

namespace corvane::chrome {

using automation::Call;

namespace {

constexpr const char* kRegistryKey = "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\";

}  // namespace

std::string FileContents(PluginState& st, const std::string& path) {
  Procedure p(st, "FileContents");
  NoteSiteFile(st, path);
  // One look at the file for all the steps below.
  platform::FileLook look;
  std::string result;
  Variant fso;
  p.Step(10, [&] { fso = CreateObject("Scripting.FileSystemObject"); });
  if (p.Test(20, [&] { return !Call(fso, "FileExists", path).ToBool(); })) {
    p.Step(30, [&] { result = kNoFile; });
  } else {
    int64_t size = 0;
    p.Step(40, [&] { size = static_cast<int64_t>(Call(Call(fso, "GetFile", path), "Size").ToDouble()); });
    if (p.Test(50, [&] { return size == 0; })) {
      p.Step(60, [&] { result = kNoFile; });
    } else {
      Variant file;
      p.Step(70, [&] { file = Call(fso, "OpenTextFile", path, int16_t{1}); });
      p.Step(80, [&] { result = Call(file, "ReadAll").ToString(); });
      p.Step(90, [&] { Call(file, "Close"); });
    }
  }
  p.Step(100, [&] {
    if (Trim(result, kSpaces).empty()) result = kNoFile;
  });
  return result;
}

std::vector<std::string> HostGeneralSettings(PluginState& st, Procedure& p, int32_t step,
                                             const std::vector<std::string>& keys) {
  std::vector<std::string> values(keys.size());
  if (st.chrome.HostVersionLevel == 1) {
    for (size_t i = 0; i < keys.size(); ++i, step += 10)
      p.Step(step, [&] { values[i] = hostapi::GetIniSetting(st.host.hs, "Settings", keys[i], "").ToString(); });
    return values;
  }
  Variant shell;
  p.Step(step, [&] { shell = CreateObject("WScript.Shell"); });
  for (size_t i = 0; i < keys.size(); ++i) {
    step += 10;
    p.Step(step, [&] { values[i] = Call(shell, "RegRead", kRegistryKey + keys[i]).ToString(); });
  }
  return values;
}

std::string HSLinks(PluginState& st) {
  Procedure p(st, "HSLinks");
  const std::vector<std::string> v = HostGeneralSettings(
      st, p, 10,
      {"webvenabled", "gCustomPageDesc1", "gCustomPageFile1", "gCustomPageDesc2", "gCustomPageFile2",
       "gCustomPageDesc3", "gCustomPageFile3", "gCustomPageDesc4", "gCustomPageFile4", "gLaunchHSPhone"});
  util::FastString out;
  p.Step(200, [&] {
    out.Add(
        "<p><a href=\"/\">Home</a> | <a href=\"/stat\">Status</a> | <a href=\"/tope\">Events</a> | <a "
        "href=\"/elog\">Log</a> | <a href=\"/ctrl\">Control Device</a> | <a href=\"/devs\">Poll Device</a> | <a "
        "href=\"/tvgm\">TV/Video Game</a> | <a href=\"/setp\">Setup</a> | ");
  });
  if (p.Test(210, [&] { return v[9] == "1"; })) p.Step(220, [&] { out.Add(" <a href=\"vmail0\">Messages</a> | "); });
  if (p.Test(230, [&] { return v[0] == "True"; })) p.Step(240, [&] { out.Add("<a href = \"/voic\">Voice</a> | "); });
  p.Step(250, [&] { out.Add("<a href=\"/html_help/hlp_contents.htm\">Help</a> "); });
  for (size_t page = 0; page < 4; ++page) {
    const std::string& desc = v[1 + 2 * page];
    const std::string& file = v[2 + 2 * page];
    if (file.empty()) continue;
    p.Step(260, [&] {
      const bool absolute = file[0] == '/' || file.compare(0, 4, "http") == 0;
      out.Add("| <a href=\"");
      out.Add(absolute ? "" : "/");
      out.Add(file);
      out.Add("\">");
      out.Add(desc);
      out.Add("</a>");
    });
  }
  p.Step(270, [&] { out.Add("| <a href=\"/logo\">Log Out</a></p>"); });
  return out.Value();
}

}  // namespace corvane::chrome
