// The small text and number helpers: quotes, splitting, blanks, UTF-8
// lengths and the 32-bit range check.
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/errors.h"

namespace corvane::util {
namespace {

TEST(WithoutQuotes, RemovesEveryDoubleQuote) {
  EXPECT_EQ(WithoutQuotes("\"a\"b\"\""), "ab");
  EXPECT_EQ(WithoutQuotes("'x'"), "'x'");
  EXPECT_EQ(WithoutQuotes(""), "");
}

TEST(Split, PartsBetweenSeparators) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* separator;
    V parts;
  } cases[] = {
      {"", "|", V{}},
      {"a", "|", V{"a"}},
      {"a|b|", "|", V{"a", "b", ""}},
      {"|", "|", V{"", ""}},
      {"title,,body,,nostyle", ",,", V{"title", "body", "nostyle"}},
      {"a,,,b", ",,", V{"a", ",b"}},
      {",,", ",,", V{"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split(c.text, c.separator), c.parts);
  }
}

TEST(Utf8, LengthAndFirstCharacter) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("A5"), 2u);
  EXPECT_EQ(Utf8Length("\xC3\x84" "5"), 2u);          // Ä5
  EXPECT_EQ(Utf8Length("\xE2\x82\xAC" "1"), 2u);      // €1
  EXPECT_EQ(Utf8FirstCharBytes(""), 0u);
  EXPECT_EQ(Utf8FirstCharBytes("A5"), 1u);
  EXPECT_EQ(Utf8FirstCharBytes("\xC3\x84" "5"), 2u);
  EXPECT_EQ(Utf8FirstCharBytes("\xF0\x9F\x92\xA1x"), 4u);  // one four-byte character
  EXPECT_EQ(Utf8FirstCharBytes("\xC3" "5"), 1u);           // broken sequence: one byte
  EXPECT_EQ(Utf8FirstCharBytes("\xE2\x82"), 1u);           // cut short
}

TEST(CheckedLong, ThirtyTwoBitRange) {
  EXPECT_EQ(CheckedLong(2147483647), 2147483647);
  EXPECT_EQ(CheckedLong(-2147483648LL), INT32_MIN);
  EXPECT_EQ(testing::ErrorNumberOf([] { CheckedLong(2147483648LL); }), 6);
  EXPECT_EQ(testing::ErrorNumberOf([] { CheckedLong(-2147483649LL); }), 6);
}

}  // namespace
}  // namespace corvane::util
