// Names the whole plug-in shares: where its settings are stored and the web
// path of its device page.
#pragma once

namespace corvane {

inline constexpr const char* kSettingsFile = "Corvane.ini";
inline constexpr const char* kSettingsSection = "General";

// The web path of the device page, which its frames and forms load.
inline constexpr const char* kPagePath = "\\Corvane\\Corvane.asp";

}  // namespace corvane
