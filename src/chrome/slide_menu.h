// The slide-in menu: the host's template filled with the client's panel
// preferences and entries from the menu database.
#pragma once

#include <string>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

// The address the panel's bar links to when the client's preferences name none.
inline constexpr const char* kDefaultBarLink = "https://forums.homeseer.com/";

// The filled template, or " " without entries or template. Label "ssmItems".
std::string ssmItems(PluginState& st, RequestContext& req);

}  // namespace corvane::chrome
