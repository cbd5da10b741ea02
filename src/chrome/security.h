// Who the client of a built-in page request is: the security check against
// the menu database ("ENHANCED"), the authenticated name ("BASIC") or nobody
// ("NONE"); the refusal of a page, and the page-hit log entry.
#pragma once

#include <string>

#include "core/procedure.h"
#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

// Sets CurrentUser and SecurityLevel; in ENHANCED mode also stamps
// MenuUsers.LastSessTime for the client's address, unless this component
// stamped them in the same second already. The stamp never waits for
// another connection's lock: it is then written by a later request, with
// the time of its own. Label "XSecurityCheck".
void XSecurityCheck(PluginState& st, RequestContext& req);

// The second a session stamp made at `now` is remembered by (SessionStamps).
int64_t StampSecond(automation::Date now);

// Logs an "Unauthorized" entry and redirects to "/unauthorized.asp", except
// on that page itself. Label "LogAuthorized".
void LogAuthorized(PluginState& st, RequestContext& req);

// The "Unauthorized" log entry of a client at `address` refused `what`
// ("access page.asp"): "<who> at <address> attempted to <what> at <now>. ",
// who being CurrentUser in ENHANCED mode (`mode`, upper case), else
// "Anonymous Guest".
void LogUnauthorized(PluginState& st, const std::string& mode, const std::string& address, const std::string& what);

// The requested page: PATH_INFO after its last backslash. Label "fnPageName".
std::string fnPageName(PluginState& st, RequestContext& req);

// The "Web Log" entry of a menu row with this links style, when logpagehits
// is "1"; a missing logpagehits is stored as "0". Runs as steps of `p`.
void PageHitLog(PluginState& st, RequestContext& req, Procedure& p, const std::string& links_style);

}  // namespace corvane::chrome
