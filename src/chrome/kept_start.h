// The built-in chrome's start (web settings, security check, header start)
// kept between requests: a request whose every input of the start is the
// same as at the last start is set up from what that start left, without a
// settings read, a database query or a server variable beyond the ones
// compared.
//
// The inputs compared: the host interface; the host's settings files (its
// change count, hs.SettingsChangeCount); in ENHANCED mode with a menu
// database, the database (its change count, platform/database.h) and the
// clock's second, so that the session stamp is still written in each second
// by the start itself; the client's address, authenticated name and user
// agent, as far as the start read them. A start that logged anything, a
// host or platform that cannot tell its changes, or a session stamp waiting
// for a lock keeps nothing: every such request runs the whole start, so
// its log entries are written per request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

// Sets up this request's chrome state from the kept start when its inputs
// are unchanged; false (nothing done) when the start must run.
bool UseKeptStart(PluginState& st, RequestContext& req);

// What a start is compared by, taken before it runs.
struct StartInputs {
  Variant hs;
  std::optional<uint64_t> settings;
  std::string db_path;  // the menu database the count is of
  std::optional<uint64_t> database;
  uint64_t entries_logged = 0;
};
StartInputs BeforeStart(PluginState& st, RequestContext& req);

// After the start ran: keeps its outcome when it logged nothing and its
// inputs can be told.
void KeepStart(PluginState& st, RequestContext& req, const StartInputs& before);

}  // namespace corvane::chrome
