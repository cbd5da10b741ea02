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

// Every byte value on its own and between ordinary text, against the rule of
// each place written out byte by byte.
TEST(PageEscapeTest, EveryByteIsEscapedByItsPlacesRule) {
  const char* hex = "0123456789ABCDEF";
  for (unsigned u = 0; u < 256; ++u) {
    const char c = static_cast<char>(u);
    const std::string byte(1, c);
    const std::string hx = std::string("\\x") + hex[u >> 4] + hex[u & 15];
    const bool control = u < 0x20 || u == 0x7F;
    std::string attr = byte;
    if (c == '&') attr = "&amp;";
    if (c == '<') attr = "&lt;";
    if (c == '>') attr = "&gt;";
    if (c == '\'') attr = "&#39;";
    if (c == '"') attr = "&quot;";
    const std::string alt = control ? std::string("&#x") + hex[u >> 4] + hex[u & 15] + ";" : attr;
    const bool in_attr = control || c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c == '%';
    const bool in_script = control || c == '\\' || c == '"' || c == '<';
    const std::string script_attr = in_attr ? hx : byte;
    const std::string script_script = in_script ? hx : byte;
    SCOPED_TRACE(u);
    EXPECT_EQ(AttrSingleQuoted(byte), attr);
    EXPECT_EQ(AltText(byte), alt);
    EXPECT_EQ(ScriptInAttr(byte), script_attr);
    EXPECT_EQ(ScriptInScript(byte), script_script);
    EXPECT_EQ(IsScriptPlain("ab" + byte + "cd"), !in_attr);
    EXPECT_EQ(AttrSingleQuoted("ab" + byte + byte + "cd"), "ab" + attr + attr + "cd");
    EXPECT_EQ(AltText(byte + "ab" + byte), alt + "ab" + alt);
    EXPECT_EQ(ScriptInAttr("x" + byte), "x" + script_attr);
    EXPECT_EQ(ScriptInScript(byte + "y"), script_script + "y");
  }
}

TEST(PageEscapeTest, AppendFormsAddToWhatIsThere) {
  std::string out = "<p>";
  AppendAttrSingleQuoted(out, "a'b");
  AppendAltText(out, "\t<");
  AppendScriptInAttr(out, "%");
  AppendScriptInScript(out, "\"");
  AppendAltText(out, "");
  EXPECT_EQ(out, "<p>a&#39;b&#x09;&lt;\\x25\\x22");
}

}  // namespace
}  // namespace corvane::util
