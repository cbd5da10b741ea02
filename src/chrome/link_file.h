// The site's ready-made links file for the current client: in ENHANCED mode
// the file of the client's level or the nearest lower one that exists.
#pragma once

#include <string>

#include "core/state.h"

namespace corvane::chrome {

// The chosen file's text, or "No File". Label "LinkFile".
std::string LinkFile(PluginState& st);

}  // namespace corvane::chrome
