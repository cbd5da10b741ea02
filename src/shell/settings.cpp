#include "shell/settings.h"

#include <algorithm>

#include "core/change_log.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "grid/device_table.h"
#include "platform/platform.h"
#include "util/text.h"

namespace corvane {

using util::WithoutQuotes;

std::string FlagText(std::string_view text) { return text.empty() ? "0" : "1"; }

bool IsRefreshSeconds(std::string_view text) {
  if (text.empty()) return false;
  int32_t seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    seconds = std::min(seconds * 10 + (c - '0'), int32_t{10000});  // beyond the range stays beyond it
  }
  return seconds >= 1 && seconds <= 3600;
}

void LoadSettings(PluginState& st) {
  const Variant& hs = st.host.hs;
  auto& s = st.settings;
  s.UseExternalIncludes =
      hostapi::GetIniSetting(hs, kSettingsSection, "Compatibility", Variant(int16_t{0}), kSettingsFile).ToBool();
  std::string server =
      hostapi::GetIniSetting(hs, kSettingsSection, "Server", platform::Current().LoopbackHostName(), kSettingsFile)
          .ToString();
  std::string port = hostapi::GetIniSetting(hs, "Settings", "svrport", "80", "settings.ini").ToString();
  s.WebServerUrl = "http://" + WithoutQuotes(server) + ":" + WithoutQuotes(port);
  s.BackgroundColor = hostapi::GetIniSetting(hs, kSettingsSection, "Background", "black", kSettingsFile).ToString();
  s.RefreshSeconds = hostapi::GetIniSetting(hs, kSettingsSection, "Refresh", "10", kSettingsFile).ToLong();
}

std::string InitHW(PluginState& st, int32_t /*port*/) {
  Procedure p(st, "InitHW");
  p.Step(10, [&] { st.settings.PropertiesRefreshNeeded = false; });
  p.Step(20, [&] { LoadSettings(st); });
  p.Step(30, [&] { st.changeLog.Restart(); });
  p.Step(40, [&] { st.settings.FullRedrawNeeded = true; });
  p.Step(50, [&] { grid::SetupGrid(st); });
  return "";
}

}  // namespace corvane
