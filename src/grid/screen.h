// The device screen: the whole visible page of the device grid (page header,
// page script, the grid of LED images, the setup form and the two small forms
// through which the page talks to the plug-in), appended to PageBuffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::grid {

// The setup form's five settings as stored, read once while the host's
// settings files are unchanged (hs.SettingsChangeCount): a form whose reads
// logged anything, or a host that cannot tell its changes, keeps nothing,
// so each such page reads them again.
struct KeptForm {
  Variant hs;
  uint64_t settings = 0;
  std::string compatibility, show_in_menu, server, background, refresh;
};

// Appends the complete visible page to PageBuffer. Label "BuildScreen".
void BuildScreen(PluginState& st, RequestContext& req);

// Appends the page script (SubmitHidden, delayedSubmit). Label "WriteJavaScript".
void WriteJavaScript(PluginState& st);

// " checked" for true, "" for false.
std::string CheckedAttr(bool flag);

}  // namespace corvane::grid
