// The navigation row under the page header, from the menu database: the
// top-level entries, or the path through the menu tree to the current page
// and its children, filtered by the client's security level.
#pragma once

#include <string>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

// The host of the weather service whose alert pages the row links to.
inline constexpr const char* kWeatherAlertPage = "https://www.weather.com/weather/alerts/?alertId=";

// The row's markup, possibly empty. Label "MenuRow".
std::string MenuRow(PluginState& st, RequestContext& req, const std::string& links_style);

}  // namespace corvane::chrome
