#include "chrome/chrome_start.h"

namespace corvane::chrome {

// Placeholders until the built-in chrome reads the host's web settings and
// menu database: they read nothing, and no client counts as a touch screen.
void XStartMiscFunctionsASP(PluginState&) {}

bool xStartHeaderASP(PluginState&) { return false; }

void XSecurityCheck(PluginState&) {}

}  // namespace corvane::chrome
