// The hidden-frame update page: a small page whose script applies an update
// command (items key "." type "=" value "|", "^" standing for an apostrophe)
// to the frames of the device page and, for a poll, asks for the next one.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "util/fast_string.h"

namespace corvane::update {

// The complete page text. seconds: poll interval (0 none, negative 30);
// nextAction: the ClientAction sent with the poll; triggers: "|"-separated
// form entries ("attributes[,,action[,,frame]]"); frameValue: an optional
// "Frame" field of the poll form; seen: an optional "Seen" field of the poll
// form, the last change the page has seen. Failures are logged with the label
// " HiddenFrame " + the section of the failing step + " "; the page is
// still returned.
std::string HiddenFrame(PluginState& st, const std::string& command, int32_t seconds, const std::string& nextAction,
                        const std::string& triggers, const std::string& frameValue, const std::string& seen = "");

// The same page appended to `page` as one piece, written there directly.
// A page whose steps cannot fail (no trigger forms, timers that fit) is
// written in one pass from its constant parts, made once; any other goes
// step by step as above.
void AddHiddenFrame(PluginState& st, util::FastString& page, const std::string& command, int32_t seconds,
                    const std::string& nextAction, const std::string& triggers, const std::string& frameValue,
                    const std::string& seen = "");

}  // namespace corvane::update
