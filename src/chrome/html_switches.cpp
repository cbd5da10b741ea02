#include "chrome/html_switches.h"

#include "automation/dispatch.h"
#include "chrome/custom_header.h"
#include "chrome/format_cell.h"

namespace corvane::chrome {

std::string HTMLFormatCell(PluginState& st, const std::string& text, const std::string& cls,
                           const std::string& colspan, const std::string& align) {
  if (st.settings.UseExternalIncludes) {
    return automation::Call(st.script.ScriptHost, "Run", "FormatCell", text, cls, colspan, align).ToString();
  }
  return FormatCell(st, text, cls, colspan, align);
}

std::string HTMLCustomHeader(PluginState& st, const Variant& parameters) {
  if (st.settings.UseExternalIncludes) {
    return automation::Call(st.script.ScriptHost, "Run", "CustomHeader", parameters).ToString();
  }
  Variant arg = parameters;  // the array form is resized in place
  return CustomHeader(st, arg);
}

}  // namespace corvane::chrome
