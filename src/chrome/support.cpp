#include "chrome/support.h"

#include <cmath>

#include "automation/dispatch.h"
#include "automation/error.h"
#include "chrome/include_scan.h"
#include "platform/create_object.h"
#include "platform/platform.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::chrome {

using automation::Date;
using automation::Error;

Date Now() {
  const platform::LocalTime t = platform::Current().Now();
  const int64_t day = automation::DayNumberOf(t.year, t.month, t.day);
  return Date{static_cast<double>(day) + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0};
}

std::string GeneralDate(Date d) { return automation::FormatDate(d); }

std::string ShortDate(Date d) { return automation::FormatDate(Date{std::floor(d.serial)}); }

void UseSiteFolder(PluginState& st) {
  if (!platform::SiteFolder().empty()) return;
  Procedure quiet(st, Procedure::IgnoreErrors);
  quiet.Step(10, [&] { platform::SetSiteFolder(hostapi::GetAppPath(st.host.hs).ToString()); });
}

std::string AppFile(PluginState& st, std::string_view relative) {
  return hostapi::GetAppPath(st.host.hs).ToString() + std::string(relative);
}

std::string HeaderSetting(PluginState& st, const char* key) {
  return hostapi::GetIniSetting(st.host.hs, "header.asp", key, "", "includes.ini").ToString();
}

bool SameObject(const Variant& a, const Variant& b) {
  return a.IsObject() && b.IsObject() && a.AsObject().get() == b.AsObject().get();
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to, bool ignore_case) {
  if (from.empty()) return s;
  std::string out;
  size_t start = 0;
  while (true) {
    size_t at = ignore_case ? FindNoCase(s, from, start) : s.find(from, start);
    if (at == std::string::npos) break;
    out.append(s, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  if (start == 0) return s;
  out.append(s, start, std::string::npos);
  return out;
}

std::string Text(const Variant& v) { return v.IsNull() ? std::string() : v.ToString(); }

}  // namespace corvane::chrome
