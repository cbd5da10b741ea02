// The scrolling ticker: the host's ticker script template filled with the
// caller's messages or with the weather report.
#pragma once

#include <string>

#include "core/state.h"

namespace corvane::chrome {

// "Default" (exact case): the weather items; otherwise messages separated by
// "|". The filled template, or "" without items or template. Label "PageScroll".
std::string PageScroll(PluginState& st, const std::string& content);

// The weather items from WeatherData.ini. Label "PageScrollWeatherman".
std::string PageScrollWeatherman(PluginState& st);

}  // namespace corvane::chrome
