// The answer to every device-page request that carries a client action: the
// full screen, or a hidden-frame update page carrying the LEDs that changed
// since the last request.
#pragma once

#include "core/procedure.h"
#include "core/request_context.h"
#include "core/state.h"

namespace corvane::grid {

// Sorts the request by ClientAction ("xx" full screen; at most two characters
// a poll; longer a click, whose device is switched first), applies the logged
// status changes not yet applied to the cell states and appends the answer
// to PageBuffer: the changes after the request's "Seen" position (every
// cell's image when the log no longer covers it), or, without a position,
// those since the last answer without one. Label "DrawDeviceGrid 0".
void DrawDeviceGrid(PluginState& st, RequestContext& req);

// Applies the change log's entries that the cell states have not taken yet,
// in order; failures are logged through p. Also run by the listener before
// the log drops an entry the cells have not taken.
void ApplyLoggedChanges(PluginState& st, Procedure& p);

}  // namespace corvane::grid
