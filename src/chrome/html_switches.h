// The two switches between the host's include scripts (UseExternalIncludes)
// and the built-in chrome. Failures of the script host reach the caller.
#pragma once

#include <string>

#include "shell/state.h"

namespace corvane::chrome {

std::string HTMLFormatCell(PluginState& st, const std::string& text, const std::string& cls,
                           const std::string& colspan, const std::string& align);

std::string HTMLCustomHeader(PluginState& st, const Variant& parameters);

}  // namespace corvane::chrome
