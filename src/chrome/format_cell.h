// One table cell styled like the host's web interface: the class form for
// ordinary browsers, the font-tag form for touch-screen clients.
#pragma once

#include <string>

#include "core/state.h"

namespace corvane::chrome {

// The markup of one <td>; text is inserted verbatim. Label " FormatCell".
std::string FormatCell(PluginState& st, const std::string& text, const std::string& cls, const std::string& colspan,
                       const std::string& align);

}  // namespace corvane::chrome
