// Readable names for the rows of a parameterised test, in place of their
// numbers (and of the raw bytes GoogleTest prints for a row it cannot print).
#pragma once

#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>

namespace corvane::testing {

// The row's number, then the values that tell it apart, each run of
// characters other than ASCII letters and digits as one "_":
// RowName(1, "1.7 Build 44") is "Row1_1_7_Build_44".
template <class... T>
std::string RowName(size_t index, const T&... parts) {
  std::ostringstream text;
  ((text << ' ' << parts), ...);
  std::string name = "Row" + std::to_string(index);
  bool gap = false;
  for (char c : text.str()) {
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
      if (gap) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

}  // namespace corvane::testing
