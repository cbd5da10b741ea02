/*
 * Runs a table of texts through Trim, TrimStart and TrimEnd, giving each call the row's set of
 * blanks. Blanks inside a text stay, as in "a b", and a character outside the set stops the
 * trimming: "\ta\t" keeps both tabs under kSpaces. The trace prints text and set, so a failure
 * identifies its row.
 */
#include "automation/trim.h"

#include <gtest/gtest.h>

namespace corvane::automation {
namespace {

struct TrimCase {
  std::string_view text, blanks, both, start, end;
};

TEST(Trim, EachSetOfBlanksOffEachEnd) {
  const TrimCase cases[] = {
      {"  a b  ", kSpaces, "a b", "a b  ", "  a b"},
      {"   ", kSpaces, "", "", ""},
      {"", kSpaces, "", "", ""},
      {"\ta\t", kSpaces, "\ta\t", "\ta\t", "\ta\t"},
      {" \ta\t ", kSpacesAndTabs, "a", "a\t ", " \ta"},
      {"\r a \r", kSpacesAndTabs, "\r a \r", "\r a \r", "\r a \r"},
      {"\r a \r", kLineBlanks, "a", "a \r", "\r a"},
      {"\na \r", kLineBlanks, "\na", "\na \r", "\na"},
      {"\na\r\n", kBlanksAndBreaks, "a", "a\r\n", "\na"},
      {"\v\f a\f\v", kWhiteSpace, "a", "a\f\v", "\v\f a"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)) + " less " + ::testing::PrintToString(std::string(c.blanks)));
    EXPECT_EQ(Trim(c.text, c.blanks), c.both);
    EXPECT_EQ(TrimStart(c.text, c.blanks), c.start);
    EXPECT_EQ(TrimEnd(c.text, c.blanks), c.end);
  }
}

}  // namespace
}  // namespace corvane::automation
