// Decoding file bytes: UTF-8, with Windows-1252 for bytes that are not.
#include "platform/text_decode.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

TEST(DecodeTextTest, KeepsUtf8AndReadsOtherBytesAsWindows1252) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ascii", "plain <b>text</b>\r\n", "plain <b>text</b>\r\n"},
      {"utf-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x92\xA1", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x92\xA1"},
      {"latin letters", "caf\xE9 na\xEFve", "caf\xC3\xA9 na\xC3\xAFve"},
      {"1252 punctuation", "\x93quoted\x94 \x80 5\x96" "6 \x85", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC 5\xE2\x80\x93" "6 \xE2\x80\xA6"},
      {"undefined 1252 bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"mixed", "\xC3\xA9 and \xE9", "\xC3\xA9 and \xC3\xA9"},
      {"truncated sequence at the end", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
      {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate half", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"byte order mark", "\xEF\xBB\xBFhead", "head"},
      {"only the first mark", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace corvane::platform
