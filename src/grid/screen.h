// The device screen: the whole visible page of the device grid (page header,
// page script, the grid of LED images, the setup form and the two small forms
// through which the page talks to the plug-in), appended to PageBuffer.
#pragma once

#include <string>
#include <string_view>

#include "shell/state.h"

namespace corvane::grid {

// The web path of the page that the forms submit to.
inline constexpr const char* kPagePath = "\\Corvane\\Corvane.asp";

// Appends the complete visible page to PageBuffer. Label "BuildScreen".
void BuildScreen(PluginState& st);

// Appends the page script (SubmitHidden, delayedSubmit). Label "WriteJavaScript".
void WriteJavaScript(PluginState& st);

// " checked" for true, "" for false.
std::string CheckedAttr(bool flag);

// "1" for a non-empty text, "0" for the empty one (a posted checkbox).
std::string FlagText(std::string_view text);

}  // namespace corvane::grid
