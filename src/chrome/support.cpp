#include "chrome/support.h"

#include <cmath>
#include <ctime>
#include <optional>

#include "automation/dispatch.h"
#include "automation/error.h"
#include "platform/create_object.h"
#include "platform/platform.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::chrome {

using automation::Date;
using automation::Error;

namespace {

ScopedObjectFactory::Factory& Factory() {
  static ScopedObjectFactory::Factory factory;
  return factory;
}

std::optional<Date>& FixedClock() {
  static std::optional<Date> clock;
  return clock;
}

}  // namespace

Variant CreateObject(std::string_view class_id) {
  if (Factory()) return Factory()(class_id);
  return platform::CreateObject(class_id);
}

ScopedObjectFactory::ScopedObjectFactory(Factory f) : previous_(std::move(chrome::Factory())) {
  chrome::Factory() = std::move(f);
}
ScopedObjectFactory::~ScopedObjectFactory() { chrome::Factory() = std::move(previous_); }

Date Now() {
  if (FixedClock()) return *FixedClock();
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // Days since 30 December 1899 for the civil date, then the time of day.
  const auto days = static_cast<double>(automation::DayNumberOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  return Date{days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0};
}

std::string GeneralDate(Date d) { return automation::FormatDate(d); }

std::string ShortDate(Date d) { return automation::FormatDate(Date{std::floor(d.serial)}); }

ScopedClock::ScopedClock(Date now) : previous_(FixedClock()) { FixedClock() = now; }
ScopedClock::~ScopedClock() { FixedClock() = previous_; }

void UseSiteFolder(PluginState& st) {
  if (!platform::SiteFolder().empty()) return;
  Procedure quiet(st, Procedure::IgnoreErrors);
  quiet.Step(10, [&] { platform::SetSiteFolder(hostapi::GetAppPath(st.host.hs).ToString()); });
}

std::string AppFile(PluginState& st, std::string_view relative) {
  return hostapi::GetAppPath(st.host.hs).ToString() + std::string(relative);
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  std::string out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(from, start);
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
