#include "shell/web.h"

namespace corvane {

Variant DeviceGridAsp(PluginState&, const Variant&, const Variant&) { return Variant(""); }
void ProcessASP(PluginState&, const Variant&, const Variant&) {}
Variant hsForm(PluginState&, const Variant&, const std::string&) { return {}; }
Variant SelectMenu(PluginState&, const Variant&) { return {}; }
std::string GenPage(PluginState&, const std::string&) { return ""; }

}  // namespace corvane
