// The two switches between the host's include scripts (UseExternalIncludes)
// and the built-in chrome. Whatever the script host cannot give (no script
// host, a procedure missing or failing) comes from the built-in chrome for
// that call, so the page keeps its header, cells and setup form; the first
// such failure of a request is logged ("HTMLFormatCell" or "HTMLCustomHeader"
// Line 10), the others of the same request are not. A header that falls
// back first starts the built-in chrome as for a page without the scripts
// (web settings, security check, header start), so that the header and the
// cells after it draw with what it sets up.
#pragma once

#include <string>

#include "core/request_context.h"
#include "core/state.h"
#include "util/fast_string.h"

namespace corvane::chrome {

std::string HTMLFormatCell(PluginState& st, const std::string& text, const std::string& cls,
                           const std::string& colspan, const std::string& align);

// The same cell appended to `page` as one piece.
void AddHTMLFormatCell(PluginState& st, util::FastString& page, const std::string& text, const std::string& cls,
                       const std::string& colspan, const std::string& align);

std::string HTMLCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters);
// The same header appended to `page` as one piece (the built-in one kept
// between requests, chrome/kept_header.h).
void AddHTMLCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters, util::FastString& page);

}  // namespace corvane::chrome
