// Small texts of the back-ends' status lines and log entries.
#pragma once

#include <chrono>
#include <string>

namespace corvane::host::backends {

// A duration in seconds to a tenth, without a trailing ".0": "2.5 s", "60 s".
std::string Seconds(std::chrono::milliseconds ms);

// The local time now in a strftime format (up to 63 bytes long).
std::string LocalTimeText(const char* format);

// The local time of day, "HH:MM:SS".
std::string WallClock();

}  // namespace corvane::host::backends
