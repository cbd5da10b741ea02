#include "host/time_zone.h"

#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>

#include "host/host_objects.h"
#include "host/ini_file.h"

namespace corvane::host {

namespace fs = std::filesystem;

bool IsKnownTimeZone(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  const fs::path relative{std::string(name)};
  for (const auto& part : relative) {
    if (part == "." || part == ".." || part.empty()) return false;
  }
  const char* dir = std::getenv("TZDIR");
  const fs::path file = fs::path(dir && *dir ? dir : "/usr/share/zoneinfo") / relative;
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == "TZif";
}

std::string UseSiteTimeZone(const fs::path& config_dir) {
  std::string zone;
  try {
    IniStore ini(config_dir);
    zone = ini.Get(kHostSettingsFile, "Settings", "TimeZone").value_or("");  // trimmed by the reader
  } catch (const std::exception& e) {
    return std::string("Cannot read the time zone from settings.ini (") + e.what() + "); the machine's time zone is used";
  }
  if (zone.empty()) return "";
  if (!IsKnownTimeZone(zone)) {
    return "TimeZone=" + zone + " in settings.ini is no time zone of this system; the machine's time zone is used";
  }
  setenv("TZ", zone.c_str(), 1);
  tzset();
  return "Local times are of the time zone " + zone;
}

}  // namespace corvane::host
