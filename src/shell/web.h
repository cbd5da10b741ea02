// The web members of hspi: the device page's request entry.
#pragma once

#include <string>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane {

// Answers one request of the device page with the page text.
Variant DeviceGridAsp(PluginState& st, const Variant& request, const Variant& response);
// Builds the page for a request with a client action into PageBuffer.
void ProcessASP(PluginState& st, RequestContext& req);
// The same for the host's request and response objects, the client action
// read from the request's query.
void ProcessASP(PluginState& st, const Variant& request, const Variant& response);
// A posted form field, or Empty when it cannot be read.
Variant hsForm(PluginState& st, const Variant& request, const std::string& key);
// Opens the device page in a browser for the menu entry "Device Grid".
Variant SelectMenu(PluginState& st, const Variant& strMenu);
std::string GenPage(PluginState& st, const std::string& lnk);

}  // namespace corvane
