// The log writer: one host log entry of the given type. With an error pending
// the text is label & " Line " & step & " " & message, and the error is then
// cleared; otherwise the label alone. A failure of the host call goes to the
// caller.
#pragma once

#include <string_view>

#include "core/state.h"

namespace corvane {

void LogMessage(PluginState& st, std::string_view logType, std::string_view label);

}  // namespace corvane
