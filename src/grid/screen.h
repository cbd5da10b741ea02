// The device screen: the whole visible page of the device grid (page header,
// page script, the grid of LED images, the setup form and the two small forms
// through which the page talks to the plug-in), appended to PageBuffer.
#pragma once

#include <string>
#include <string_view>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::grid {

// Appends the complete visible page to PageBuffer. Label "BuildScreen".
void BuildScreen(PluginState& st, RequestContext& req);

// Appends the page script (SubmitHidden, delayedSubmit). Label "WriteJavaScript".
void WriteJavaScript(PluginState& st);

// " checked" for true, "" for false.
std::string CheckedAttr(bool flag);

}  // namespace corvane::grid
