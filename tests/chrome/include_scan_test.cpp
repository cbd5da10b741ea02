// The directive scan on its own: which names it finds, by which rule, and
// what text it leaves.
#include "chrome/include_scan.h"
#include "chrome/support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvane::chrome {
namespace {

// The kind is the rule for the scanned text, while each name found carries a rule of its own that
// may differ. The names are listed in the order of the callback calls, and left is what remains
// once the directives are cut out.
struct ScanCase {
  const char* what;
  IncludeRule kind;
  const char* text;
  std::vector<std::string> names;  // "H:name" for the HTML rule, "S:name" for the script rule
  const char* left;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class ScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanCases, NamesAndText) {
  const ScanCase& c = GetParam();
  std::vector<std::string> names;
  // The callback receives one name per directive, and the return value is the text without the cut
  // directives.
  std::string left = CutIncludeDirectives(c.text, c.kind, [&](const IncludeName& n) {
    names.push_back((n.rule == IncludeRule::Html ? "H:" : "S:") + n.name);
  });
  EXPECT_EQ(names, c.names);
  EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanCases,
    ::testing::ValuesIn(std::vector<ScanCase>{
        ScanCase{"one directive, the rest of the line stays", IncludeRule::Html,
                 "' #include file=\"a.asp\" -->\r\nx = 1", {"H:a.asp"}, "'  -->\r\nx = 1"},
        ScanCase{"forward slashes become backslashes, blanks trimmed", IncludeRule::Html,
                 "#include file=\"  includes/sub/a.asp \"", {"H:includes\\sub\\a.asp"}, ""},
        ScanCase{"any letter case of the keyword", IncludeRule::Html,
                 "#INCLUDE file=\"a\"|#Include file=\"b\"|", {"H:a", "H:b"}, "||"},
        ScanCase{"..\\Scripts names a script file", IncludeRule::Html, "#include file=\"../Scripts/util.vbs\"",
                 {"S:\\util.vbs"}, ""},
        ScanCase{"..\\Scripts in other capitals, every occurrence removed", IncludeRule::Html,
                 "#include file=\"..\\scripts\\..\\SCRIPTS\\x.vbs\"", {"S:\\\\x.vbs"}, ""},
        ScanCase{"a script file keeps its slashes", IncludeRule::Script, "#include \" lib/x.vbs \"",
                 {"S:lib/x.vbs"}, ""},
        ScanCase{"a script file never switches to the HTML rule", IncludeRule::Script,
                 "#include \"..\\Scripts\\x.vbs\"", {"S:..\\Scripts\\x.vbs"}, ""},
        ScanCase{"no quotes at all: skipped, the text stays", IncludeRule::Html,
                 "' #include file=a.asp -->\r\nx", {}, "' #include file=a.asp -->\r\nx"},
        ScanCase{"one quote only: skipped, the scan ends", IncludeRule::Html, "#include file=\"a.asp -->",
                 {}, "#include file=\"a.asp -->"},
        ScanCase{"an unquoted directive takes the quotes of the next text", IncludeRule::Html,
                 "#include file=a.asp\r\ns = \"b\"", {"H:b"}, ""},
        ScanCase{"an unquoted directive after a quoted one", IncludeRule::Html,
                 "#include \"a\" #include b", {"H:a"}, " #include b"},
        ScanCase{"empty name", IncludeRule::Html, "#include \"\"", {"H:"}, ""},
        ScanCase{"directive right at the end of a word", IncludeRule::Html, "x#include\"a\"y", {"H:a"}, "xy"},
        ScanCase{"no directive", IncludeRule::Html, "Sub A\r\nEnd Sub", {}, "Sub A\r\nEnd Sub"},
        ScanCase{"empty text", IncludeRule::Html, "", {}, ""}}));

TEST(TextHelpers, FindAndReplace) {
  EXPECT_EQ(FindNoCase("abc#INCLUDE", "#include"), 3u);
  // The search starts at position 1, past the only match at 0.
  EXPECT_EQ(FindNoCase("#include", "#include", 1), std::string::npos);
  EXPECT_EQ(FindNoCase("ab", "abc"), std::string::npos);
  EXPECT_EQ(ReplaceAll("<%a%><%", "<%", ""), "a%>");
  // Without the fourth argument the case must match, so the lower-case name stays.
  EXPECT_EQ(ReplaceAll("xHTTP_USER_AGENT http_user_agent", "HTTP_USER_AGENT", "REMOTE_ADDR"),
            "xREMOTE_ADDR http_user_agent");
  // With true the case is ignored: aX and Xx do not fit, xA at position 2 does, and the first two
  // characters stay.
  EXPECT_EQ(ReplaceAll("aXxA", "xa", "-", true), "aX-");
  // Matches do not overlap: the first two letters are replaced and the single a left over is kept.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
}

}  // namespace
}  // namespace corvane::chrome
