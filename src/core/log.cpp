#include "core/log.h"

#include <string>

#include "core/host_interface.h"

namespace corvane {

void LogMessage(PluginState& st, std::string_view logType, std::string_view label) {
  std::string text(label);
  if (st.err.pending) {
    text += " Line " + std::to_string(st.err.step) + " " + st.err.description;
    st.err.Clear();
  }
  ++st.entries_logged;
  hostapi::WriteLog(st.host.hs, logType, text);
}

}  // namespace corvane
