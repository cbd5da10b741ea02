// Blanks off the ends of a text. The formats read across the layers count
// different characters as blanks, so each caller names its set: a named set
// below, or its own.
#pragma once

#include <string_view>

namespace corvane::automation {

// Spaces only, as the platform's Trim and include names.
inline constexpr std::string_view kSpaces = " ";
// Spaces and tabs: header fields, cookie pairs.
inline constexpr std::string_view kSpacesAndTabs = " \t";
// A line of a text file that may end in CRLF.
inline constexpr std::string_view kLineBlanks = " \t\r";
// Spaces, tabs and line breaks.
inline constexpr std::string_view kBlanksAndBreaks = " \t\r\n";
// What std::isspace counts in the "C" locale.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

inline std::string_view TrimStart(std::string_view s, std::string_view blanks) {
  const size_t b = s.find_first_not_of(blanks);
  return s.substr(b == std::string_view::npos ? s.size() : b);
}

inline std::string_view TrimEnd(std::string_view s, std::string_view blanks) {
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(0, e == std::string_view::npos ? 0 : e + 1);
}

inline std::string_view Trim(std::string_view s, std::string_view blanks) { return TrimStart(TrimEnd(s, blanks), blanks); }

}  // namespace corvane::automation
