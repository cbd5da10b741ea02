// The title row and the logo bar of the page header (a bold centred title
// for touch-screen clients). Runs as steps of the header's procedure.
#pragma once

#include <string>
#include <vector>

#include "core/procedure.h"
#include "core/state.h"
#include "util/fast_string.h"

namespace corvane::chrome {

// Where a clock text stands in the header: the current date and time (the
// clock's tooltip) or today's date (the date cell), `length` bytes at `at`.
struct ClockText {
  enum Kind { kGeneralDate, kShortDate } kind;
  size_t at;
  size_t length;
};

struct LogoBarInputs {
  std::string title;       // after its default " "
  std::string hide_title;  // "0" shows it
  std::string logo_mode;   // "Yes", "NO_LOGO", "NO_SLIDE", "NO_LOGO_SLIDE"
  std::string sunrise;
  std::string sunset;
  std::vector<ClockText>* clock_texts = nullptr;  // when set: where the clock texts went in `out`
};

void TitleAndLogoBar(PluginState& st, Procedure& p, util::FastString& out, const LogoBarInputs& in);

}  // namespace corvane::chrome
