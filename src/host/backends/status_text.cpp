#include "host/backends/status_text.h"

#include <ctime>

namespace corvane::host::backends {

std::string Seconds(std::chrono::milliseconds ms) {
  auto tenths = (ms.count() + 50) / 100;
  std::string s = std::to_string(tenths / 10);
  if (tenths % 10) s += "." + std::to_string(tenths % 10);
  return s + " s";
}

std::string LocalTimeText(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

std::string WallClock() { return LocalTimeText("%H:%M:%S"); }

}  // namespace corvane::host::backends
