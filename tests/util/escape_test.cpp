// Escaping for each place a value lands in a page.
#include "util/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::util {
namespace {

TEST(PageEscapeTest, OrdinaryTextIsUnchanged) {
  const std::string ordinary = "A12:Living Room Lamp (left) - 3rd floor, #2; x=y / ok? ^_~@!*+[]{}|`$";
  EXPECT_EQ(ScriptInAttr(ordinary), ordinary);
  EXPECT_EQ(AttrSingleQuoted(ordinary), ordinary);
  EXPECT_EQ(ScriptInScript(ordinary), ordinary);
  EXPECT_EQ(HeaderAttr(ordinary), ordinary);
  EXPECT_EQ(ScriptInAttr("Küche \xE2\x82\xAC"), "Küche \xE2\x82\xAC");
  EXPECT_EQ(ScriptInAttr("a\tb\nc"), "a\\x09b\\x0Ac");
  EXPECT_EQ(ScriptInScript("a\"b\\c</script>\r\n"), "a\\x22b\\x5Cc\\x3C/script>\\x0D\\x0A");
  EXPECT_EQ(HeaderAttr(",,,"), ",&#44;,");
}

}  // namespace
}  // namespace corvane::util
