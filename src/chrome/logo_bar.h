// The title row and the logo bar of the page header (a bold centred title
// for touch-screen clients). Runs as steps of the header's procedure.
#pragma once

#include <string>

#include "core/procedure.h"
#include "core/state.h"
#include "util/fast_string.h"

namespace corvane::chrome {

struct LogoBarInputs {
  std::string title;       // after its default " "
  std::string hide_title;  // "0" shows it
  std::string logo_mode;   // "Yes", "NO_LOGO", "NO_SLIDE", "NO_LOGO_SLIDE"
  std::string sunrise;
  std::string sunset;
};

void TitleAndLogoBar(PluginState& st, Procedure& p, util::FastString& out, const LogoBarInputs& in);

}  // namespace corvane::chrome
