// The device screen: the whole visible page of the device grid (page header,
// page script, the grid of LED images, the setup form and the two small forms
// through which the page talks to the plug-in), appended to PageBuffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

// The page after its header (the page script, the grid, the setup form, the
// poll and click forms) as last drawn, and what it was drawn from beyond the
// kept cells and form it holds: the LED path and the poll interval of the
// script, the Rebuild flag, the look-only notice and the client's kind. The
// two positions ("Seen") are left out of `text` and written into each page
// at `seen_at`. A page with a notice, a form or cells not kept, or a drawing
// that logged anything keeps nothing.
struct KeptScreen {
  std::shared_ptr<const KeptCells> cells;
  std::shared_ptr<const KeptForm> form;
  std::string web_path;
  int32_t refresh_seconds = 0;
  bool refresh_needed = false;
  bool look_only = false;
  bool touch = false;
  std::string text;
  std::array<size_t, 2> seen_at{};
};

// Appends the complete visible page to PageBuffer. Label "BuildScreen".
void BuildScreen(PluginState& st, RequestContext& req);

// Appends the page script (SubmitHidden, delayedSubmit). Label "WriteJavaScript".
void WriteJavaScript(PluginState& st);

// " checked" for true, "" for false.
std::string CheckedAttr(bool flag);

}  // namespace corvane::grid
