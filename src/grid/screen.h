// The device screen: the whole visible page of the device grid (page header,
// page script, the grid of LED images, the setup form and the two small forms
// through which the page talks to the plug-in), appended to PageBuffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The grid's markup (the table of labels and LEDs) as last drawn with the
// built-in cells, and what it was drawn from: the rows, the columns, every
// cell's text and state, the LED images and the client's kind. A drawing
// that logged anything keeps nothing.
struct KeptCells {
  std::vector<std::string> houses;
  std::vector<int32_t> units;
  std::vector<GridCell> cells;
  std::array<std::string, 6> images;
  bool touch = false;
  std::string text;
};

// Appends the complete visible page to PageBuffer. Label "BuildScreen".
void BuildScreen(PluginState& st, RequestContext& req);

// Appends the page script (SubmitHidden, delayedSubmit). Label "WriteJavaScript".
void WriteJavaScript(PluginState& st);

// " checked" for true, "" for false.
std::string CheckedAttr(bool flag);

}  // namespace corvane::grid
