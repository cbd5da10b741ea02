// A click on an LED of the device screen: the clicked cell is read out of
// ClientAction (its cell text, such as A5:Kitchen Lamp) and its device is
// switched through the host, the command chosen from the cell's state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::grid {

// Switches the clicked device. Label "ProcessChanges". False when the host
// could not switch it (logged), true otherwise (also for a click that names
// no cell).
bool ProcessChanges(PluginState& st, const RequestContext& req);

// The cell of the clicked LED, when ClientAction names one.
std::optional<int32_t> ClickedCell(PluginState& st, const RequestContext& req);

// ExecX10(device, command, level) on the host; failures go to the caller.
void SwitchDevice(PluginState& st, std::string& device, const std::string& command, int16_t level);

}  // namespace corvane::grid
