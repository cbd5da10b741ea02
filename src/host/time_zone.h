// The site's time zone: the key "TimeZone" of settings.ini, section
// "Settings", a zone name of the system's zone data ("America/New_York",
// "Europe/Berlin", "UTC"). The host makes it the zone of its whole process
// (the TZ variable), so every local time the process makes is of that zone:
// the plug-in's clock and date (a library in the same process), sunrise and
// sunset, the log's stamps and the databases' Now(). Absent or empty: the
// machine's own zone, as before.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::host {

// Whether `name` names a zone of the system's zone data (the folder in TZDIR,
// else /usr/share/zoneinfo): a relative path without "." or ".." parts whose
// file starts as zone data does ("TZif"). Anything else, a POSIX rule text
// ("EST5EDT,M3.2.0,M11.1.0") included, is refused: the C library would take
// an unknown name silently as UTC.
bool IsKnownTimeZone(std::string_view name);

// Reads the site's time zone from the settings.ini of `config_dir` and, when
// it is a known zone, makes it the process's. Call it before any other
// thread runs (it sets an environment variable). Returns the log text to
// write: the zone in use, or why the machine's is kept; empty when the
// setting is absent.
std::string UseSiteTimeZone(const std::filesystem::path& config_dir);

}  // namespace corvane::host
