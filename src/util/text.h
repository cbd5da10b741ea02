// Small text and number helpers shared by the plug-in's parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

// Removes every double-quote character.
std::string WithoutQuotes(std::string text);

// The parts of text between the separators, as the platform's Split gives
// them: the empty text has no parts; "a,,b" split at ",," gives a and b.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Characters of a UTF-8 text (continuation bytes do not count).
size_t Utf8Length(std::string_view text);

// Bytes of the first character of a UTF-8 text (0 for the empty text; a lone
// byte of a broken sequence counts as one character).
size_t Utf8FirstCharBytes(std::string_view text);

// A value computed in 64 bits as a 32-bit signed number; Overflow (6) when
// it does not fit.
int32_t CheckedLong(int64_t value);

}  // namespace corvane::util
