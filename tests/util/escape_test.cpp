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

TEST(PageEscapeTest, AltTextEscapesMarkupAndControlCharacters) {
  struct Case {
    std::string text;
    std::string alt;
  } cases[] = {
      {"A1:Kitchen Lamp", "A1:Kitchen Lamp"},
      {std::string("A1:a\0b", 6), "A1:a&#x00;b"},
      {"A2:Tab\there\r\n", "A2:Tab&#x09;here&#x0D;&#x0A;"},
      {"A3:\x1F\x7F \xC3\xA4", "A3:&#x1F;&#x7F; \xC3\xA4"},
      {"A4:O'Brien <b> & \"x\"", "A4:O&#39;Brien &lt;b&gt; &amp; &quot;x&quot;"},
  };
  for (const Case& c : cases) EXPECT_EQ(AltText(c.text), c.alt);
}

}  // namespace
}  // namespace corvane::util
