// Whole-file reads and "No File", the host's standard links paragraph, and
// the search for the links file of the client's level.
#include <gtest/gtest.h>

#include <vector>

#include "chrome/file_contents.h"
#include "chrome/link_file.h"
#include "chrome_fakes.h"
#include "support/case_names.h"

namespace corvane::chrome {
namespace {

using testing::ChromeFixture;

// Spaces alone count as blank, line breaks do not, so two empty lines come back as they are. The
// blank test does not trim the result either: the text file keeps its outer spaces.
TEST(FileContents, NoFileForMissingEmptyOrBlank) {
  ChromeFixture f;
  f.File("\\html\\empty.htm", "");
  f.File("\\html\\blank.htm", "    ");
  f.File("\\html\\breaks.htm", "\r\n\r\n");
  f.File("\\html\\text.htm", " <b>x</b> ");
  // Longer than a signed 16-bit count can hold (32767), so a read that stops or overflows there
  // would show.
  const std::string big(40000, 'x');
  f.File("\\html\\big.htm", big);
  EXPECT_EQ(FileContents(f.st, "C:\\HS\\html\\missing.htm"), "No File");
  EXPECT_EQ(FileContents(f.st, "C:\\HS\\html\\empty.htm"), "No File");
  EXPECT_EQ(FileContents(f.st, "C:\\HS\\html\\blank.htm"), "No File");
  EXPECT_EQ(FileContents(f.st, "C:\\HS\\html\\breaks.htm"), "\r\n\r\n");
  EXPECT_EQ(FileContents(f.st, "C:\\HS\\html\\text.htm"), " <b>x</b> ");
  EXPECT_EQ(FileContents(f.st, "C:\\HS\\html\\big.htm"), big);
  EXPECT_TRUE(f.host.log.empty());
}

TEST(FileContents, WithoutFileSystemObjectLogsAndGivesNoFile) {
  ChromeFixture f;
  // Each attempt to create an object now throws error 429. FileContents has to catch it, log it
  // and still answer with the text for an absent file.
  testing::MadeObjects none([](std::string_view) -> std::optional<Variant> { throw automation::Error(429); });
  EXPECT_EQ(FileContents(f.st, "C:\\HS\\html\\x.htm"), "No File");
  // Guards the index below; only the first entry is pinned, as further steps may log too.
  ASSERT_FALSE(f.host.log.empty());
  EXPECT_EQ(f.host.log[0].text.rfind("FileContents Line 10 ", 0), 0u);
}

// The part of the paragraph that does not depend on settings. It ends with a separator, so the
// expected texts continue directly with the next link.
constexpr const char* kStandardLinks =
    "<p><a href=\"/\">Home</a> | <a href=\"/stat\">Status</a> | <a href=\"/tope\">Events</a> | <a "
    "href=\"/elog\">Log</a> | <a href=\"/ctrl\">Control Device</a> | <a href=\"/devs\">Poll Device</a> | <a "
    "href=\"/tvgm\">TV/Video Game</a> | <a href=\"/setp\">Setup</a> | ";

// With none of the optional values set, the custom pages, Messages and Voice drop out without
// leaving separators behind, and missing ini values are not logged.
TEST(HSLinks, NoSettings) {
  ChromeFixture f;
  f.st.chrome.HostVersionLevel = 1;
  EXPECT_EQ(HSLinks(f.st), std::string(kStandardLinks) +
                               "<a href=\"/html_help/hlp_contents.htm\">Help</a> | <a href=\"/logo\">Log Out</a></p>");
  EXPECT_TRUE(f.host.log.empty());
}

TEST(HSLinks, CustomPagesMessagesAndVoice) {
  ChromeFixture f;
  f.st.chrome.HostVersionLevel = 1;
  auto set = [&](const char* k, const char* v) { f.host.SetIni("settings.ini", "Settings", k, v); };
  set("gLaunchHSPhone", "1");
  set("webvenabled", "True");
  set("gCustomPageDesc1", "Cams");
  set("gCustomPageFile1", "cams.asp");
  set("gCustomPageDesc2", "Ext");
  set("gCustomPageFile2", "http://example.org/");
  set("gCustomPageFile3", "/own.htm");
  set("gCustomPageDesc4", "Caps");
  set("gCustomPageFile4", "HTTP://x");
  EXPECT_EQ(HSLinks(f.st), std::string(kStandardLinks) +
                               " <a href=\"vmail0\">Messages</a> | <a href = \"/voic\">Voice</a> | "
                               "<a href=\"/html_help/hlp_contents.htm\">Help</a> | <a href=\"/cams.asp\">Cams</a>| "
                               "<a href=\"http://example.org/\">Ext</a>| <a href=\"/own.htm\"></a>| "
                               "<a href=\"/HTTP://x\">Caps</a>| <a href=\"/logo\">Log Out</a></p>");
  set("webvenabled", "true");
  // The flag is compared with its case: only the spelling True from above brings up the Voice
  // link.
  EXPECT_EQ(HSLinks(f.st).find("Voice"), std::string::npos);
}

// Level 0 takes the same value names from the registry instead of settings.ini, and there a
// missing value is an error rather than an empty text.
TEST(HSLinks, OlderHostsReadTheRegistryAndLogMissingValues) {
  ChromeFixture f;
  f.st.chrome.HostVersionLevel = 0;
  const std::string key = "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\";
  // All the other values exist but are empty, so gCustomPageFile1 is the only read that can fail.
  for (const char* k : {"gCustomPageDesc1", "gCustomPageDesc2", "gCustomPageFile2", "gCustomPageDesc3",
                        "gCustomPageFile3", "gCustomPageDesc4", "gCustomPageFile4", "gLaunchHSPhone"})
    f.objects.registry[key + k] = "";
  f.objects.registry[key + "webvenabled"] = "True";
  const std::string links = HSLinks(f.st);
  EXPECT_NE(links.find("<a href = \"/voic\">Voice</a> | "), std::string::npos);
  // gCustomPageFile1 is missing: one entry, and the paragraph is still whole.
  ASSERT_EQ(f.host.log.size(), 1u);
  EXPECT_EQ(f.host.log[0].text, "HSLinks Line 40 Invalid root in registry key");
  // The closing part is 33 characters long. Finding it intact shows that the failed read did not
  // cut the paragraph short.
  EXPECT_EQ(links.substr(links.size() - 33), "| <a href=\"/logo\">Log Out</a></p>");
  // A single shell object serves all the registry reads.
  EXPECT_EQ(f.objects.created, (std::vector<std::string>{"WScript.Shell"}));
}

// Each present file holds its own name as text, so the returned contents tell which file was
// picked.
struct LinkCase {
  const char* mode;
  const char* ext;
  int16_t level;
  bool touch;
  std::vector<const char*> files;  // present, under \html\ (text = name)
  const char* expected;
};

class LinkFileSearch : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkFileSearch, PicksTheFile) {
  const LinkCase& c = GetParam();
  ChromeFixture f;
  for (const char* name : c.files) f.File(std::string("\\html\\") + name, name);
  f.st.chrome.UseSecurity = c.mode;
  f.st.chrome.LinkFileExt = c.ext;
  f.st.chrome.SecurityLevel = c.level;
  f.st.chrome.TouchScreenClient = c.touch;
  EXPECT_EQ(LinkFile(f.st), c.expected);
  EXPECT_TRUE(f.host.log.empty());
}

// In ENHANCED mode, in any letter case, the search starts at the client's level but not above 10,
// so level 12 finds links10.htm although links12.htm exists. It counts down to 1 and then tries
// the file without a number; level 0 goes straight to that one. The other modes ignore both level
// and extension, which is why BASIC with txt reads links.htm. Touch clients get the _touchscreen
// names.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkFileSearch,
    ::testing::ValuesIn(std::vector<LinkCase>{
        LinkCase{"ENHANCED", "htm", 10, false, {"links9.htm", "links.htm"}, "links9.htm"},
        LinkCase{"ENHANCED", "htm", 7, true, {"links7_touchscreen.htm", "links7.htm"}, "links7_touchscreen.htm"},
        LinkCase{"ENHANCED", "htm", 0, false, {"links1.htm", "links.htm"}, "links.htm"},
        LinkCase{"ENHANCED", "htm", 12, false, {"links10.htm", "links12.htm"}, "links10.htm"},
        LinkCase{"ENHANCED", "txt", 5, false, {"links6.txt", "links.txt", "links5.htm"}, "links.txt"},
        LinkCase{"enhanced", "htm", 3, false, {"links2.htm", "links.htm"}, "links2.htm"},
        LinkCase{"ENHANCED", "", 5, false, {"links5.htm", "links.htm"}, "links.htm"},
        LinkCase{"BASIC", "txt", 10, false, {"links10.txt", "links.txt", "links.htm"}, "links.htm"},
        LinkCase{"NONE", "htm", 10, true, {"links.htm", "links_touchscreen.htm"}, "links_touchscreen.htm"},
        LinkCase{"ENHANCED", "htm", 10, false, {}, "No File"}}),
    [](const auto& row) { return testing::RowName(row.index, row.param.mode, row.param.ext, row.param.level); });

TEST(LinkFileSearch, TriesLevelsDownwardsWithoutGaps) {
  ChromeFixture f;
  f.st.chrome.UseSecurity = "ENHANCED";
  f.st.chrome.LinkFileExt = "htm";
  f.st.chrome.SecurityLevel = 3;
  LinkFile(f.st);
  // No file exists, so each candidate is tried and recorded: level 3 makes four reads, three
  // numbered ones and then the plain name.
  EXPECT_EQ(f.objects.reads, (std::vector<std::string>{"C:\\HS\\html\\links3.htm", "C:\\HS\\html\\links2.htm",
                                                       "C:\\HS\\html\\links1.htm", "C:\\HS\\html\\links.htm"}));
}

}  // namespace
}  // namespace corvane::chrome
