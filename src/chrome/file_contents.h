// Whole-file reads of the host's HTML fragments, and the host's standard
// navigation paragraph.
#pragma once

#include <string>
#include <vector>

#include "core/procedure.h"
#include "core/state.h"

namespace corvane::chrome {

// The marker for a missing, empty or blank file.
inline constexpr const char* kNoFile = "No File";

// The file's whole text, or "No File". Label "FileContents".
std::string FileContents(PluginState& st, const std::string& path);

// <p> with the host's page links, the optional Messages and Voice links, up
// to four custom pages and "Log Out". Label "HSLinks".
std::string HSLinks(PluginState& st);

// The host's general settings: from its settings file on hosts of version
// 1.538 or later (HostVersionLevel 1), else from the registry through
// "WScript.Shell". Each read is a step of `p` (first step number `step`, then
// +10 each); a value that cannot be read stays empty.
std::vector<std::string> HostGeneralSettings(PluginState& st, Procedure& p, int32_t step,
                                             const std::vector<std::string>& keys);

}  // namespace corvane::chrome
