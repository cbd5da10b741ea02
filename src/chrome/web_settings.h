// The start of every built-in page request: the host's web settings read into
// memory, and the request classified (touch-screen client, host version).
#pragma once

#include "core/request_context.h"
#include "core/state.h"

namespace corvane::chrome {

inline constexpr const char* kWebSettingsFile = "web_settings.ini";
inline constexpr const char* kWebSettingsSection = "Settings";

// Reads "dbpath" … "touchscreenips" of web_settings.ini. Label " XStartMiscFunctionsASP".
void XStartMiscFunctionsASP(PluginState& st);

// True for a touch-screen client (by address or user agent); sets
// HostVersionLevel and, for a touch screen, RowStyle. Label "xStartHeaderASP".
bool xStartHeaderASP(PluginState& st, RequestContext& req);

// The host's version text as one single-precision number (2.2.0.11 gives
// 2.2011); Empty when it fails. Label "NumericHSVersion".
Variant NumericHSVersion(PluginState& st);

}  // namespace corvane::chrome
