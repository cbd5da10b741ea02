// Reading the automation error that a piece of code raises, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "automation/error.h"

namespace corvane::testing {

// The automation error number that `f` raises, or 0 when it returns normally.
template <class F>
int32_t ErrorNumberOf(F&& f) {
  try {
    f();
  } catch (const automation::Error& e) {
    return e.number();
  }
  return 0;
}

// The description of the automation error that `f` raises ("" when none).
template <class F>
std::string ErrorTextOf(F&& f) {
  try {
    f();
  } catch (const automation::Error& e) {
    return e.description();
  }
  return "";
}

}  // namespace corvane::testing
