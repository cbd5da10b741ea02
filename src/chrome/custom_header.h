// The page header: everything from <html> through the head, the body start
// tag, the host's include files, the links, the title and logo bar, the
// ticker and the page-content anchor.
#pragma once

#include <string>
#include <vector>

#include "chrome/logo_bar.h"
#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

// `arg` holds a string ("title,,body attributes[,,anything]") or an array of
// strings, which is resized to the indexes 0 to 11. Label " CustomHeader".
// `clock_texts`, when given, learns where the clock texts stand in the text.
std::string CustomHeader(PluginState& st, RequestContext& req, Variant& arg,
                         std::vector<ClockText>* clock_texts = nullptr);

}  // namespace corvane::chrome
