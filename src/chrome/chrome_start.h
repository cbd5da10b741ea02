// The built-in chrome's start procedures, run at the start of every built-in
// page request: the web settings, the touch-screen test and the security check.
#pragma once

#include "core/state.h"

namespace corvane::chrome {

void XStartMiscFunctionsASP(PluginState& st);
// True for a touch-screen client.
bool xStartHeaderASP(PluginState& st);
void XSecurityCheck(PluginState& st);

}  // namespace corvane::chrome
