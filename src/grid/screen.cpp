#include "grid/screen.h"

namespace corvane::grid {

void BuildScreen(PluginState&) {}
void WriteJavaScript(PluginState&) {}
std::string CheckedAttr(bool flag) { return flag ? " checked" : ""; }
std::string FlagText(std::string_view text) { return text.empty() ? "0" : "1"; }

}  // namespace corvane::grid
