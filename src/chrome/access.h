// The access right behind the security check: with "usesecurity" ENHANCED or
// BASIC a client at level 0 may look at the grid but not change anything.
#pragma once

#include <string>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

// Whether the client that the last security check found may change
// anything: always without ENHANCED or BASIC security, else from level 1.
bool MayChange(const PluginState& st);

// Whether the client of the request (after XSecurityCheck) may do
// `what` (for example "switch A5:Lamp"). A refusal writes one "Unauthorized"
// log entry naming the client's address and `what`. With the host's include
// scripts in use it runs the built-in chrome start and security check first,
// unless the request ran them already: the scripts' own check draws their
// page but cannot stop a change.
bool ClientMayChange(PluginState& st, RequestContext& req, const std::string& what);

// The same for a request whose chrome has not started yet (a posted form):
// reads the web settings and runs the security check for the request first.
// Both run once per request: the page drawn after it does not run them again.
bool RequestMayChange(PluginState& st, RequestContext& req, const std::string& what);

}  // namespace corvane::chrome
