// The page header: everything from <html> through the body start tag.
#pragma once

#include <string>

#include "core/state.h"

namespace corvane::chrome {

// String form "title,,body attributes[,,anything]": the head with the title,
// the plug-in's stylesheet when a third item is present, and the body tag.
std::string CustomHeader(PluginState& st, const Variant& parameters);

}  // namespace corvane::chrome
