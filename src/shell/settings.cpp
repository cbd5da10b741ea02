#include "shell/settings.h"

#include <algorithm>

#include "grid/device_table.h"
#include "platform/platform.h"
#include "shell/host_interface.h"
#include "shell/procedure.h"

namespace corvane {

std::string WithoutQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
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
  p.Step(30, [&] { st.settings.colChanges = automation::MakeRef<automation::Collection>(); });
  p.Step(40, [&] { st.settings.FullRedrawNeeded = true; });
  p.Step(50, [&] { grid::SetupGrid(st); });
  return "";
}

}  // namespace corvane
