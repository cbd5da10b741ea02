// Host-form paths on this system: separators, letter case, folders.
#include "platform/host_path.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "automation/error.h"
#include "platform_test_util.h"

namespace corvane::platform {
namespace {

using testing::TempFolder;

class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Write("html/head.htm", "head");
    site_.Write("html/Includes/SSMItems.txt", "menu");
    site_.Write("html/images/Blank.GIF", "gif");
    site_.Write("html/images/blank.gif", "gif (exact)");
    site_.Write("html/Twins/a.txt", "upper");
    site_.Write("html/twins/a.txt", "lower");
    site_.Folder("html/Folder.htm");
    site_.Folder("config");
  }
  std::string Root() const { return site_.path().string(); }
  TempFolder site_;
};

TEST_F(HostPathTest, MapsHostPathsToThisSystem) {
  struct Case {
    std::string host;   // after the site folder
    std::string local;  // after the site folder
  } cases[] = {
      {"\\html\\head.htm", "/html/head.htm"},                          // backslashes are separators
      {"/html/head.htm", "/html/head.htm"},                            // slashes too
      {"\\HTML\\HEAD.HTM", "/html/head.htm"},                          // case ignored when no exact name
      {"\\html\\includes\\ssmitems.txt", "/html/Includes/SSMItems.txt"},  // per component
      {"\\html\\images\\blank.gif", "/html/images/blank.gif"},          // an exact name wins
      {"\\html\\images\\BLANK.gif", "/html/images/Blank.GIF"},          // else the first in byte order
      {"\\html\\TWINS\\a.txt", "/html/Twins/a.txt"},                    // the same for folders
      {"\\HTML\\\\head.htm", "/html/head.htm"},                         // doubled separators collapse
      {"\\html\\folder.htm", "/html/Folder.htm"},                       // a folder is found as a folder
      {"\\html\\missing\\HEAD.HTM", "/html/missing/HEAD.HTM"},          // from a missing part on, as written
      {"\\Html\\Head.htm\\more", "/html/Head.htm/more"},                // a file is no folder
      {"\\html\\images\\..\\HEAD.htm", "/html/images/../head.htm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalPath(Root() + c.host), Root() + c.local) << c.host;
  }
  EXPECT_EQ(LocalPath(""), "");
}

// A platform whose files live in a map, counting what it is asked.
class MapPlatform : public Platform {
 public:
  int32_t TickCount() override { return 0; }
  void MessageBox(std::string_view, std::string_view) override {}
  void StartRegisteredProgram(std::string_view, std::string_view) override {}
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  int64_t FileSize(const std::string&) override { return 0; }
  std::string ReadAllText(const std::string&) override { return ""; }
  bool FolderExists(const std::string& path) override { return folders.count(path) != 0; }
  std::vector<std::string> ListFolder(const std::string& path) override {
    ++listings;
    std::vector<std::string> names;
    for (const auto* set : {&files, &folders})
      for (const auto& p : *set)
        if (p.size() > path.size() && p.compare(0, path.size(), path) == 0 && p[path.size()] == '/' &&
            p.find('/', path.size() + 1) == std::string::npos)
          names.push_back(p.substr(path.size() + 1));
    return names;
  }
  std::string LoopbackHostName() override { return "map"; }

  std::set<std::string> files{"/site/html/Head.htm"};
  std::set<std::string> folders{"/", "/site", "/site/html"};
  int listings = 0;
};

TEST(HostPathSeamTest, LooksEverythingUpThroughThePlatform) {
  MapPlatform p;
  EXPECT_EQ(LocalPath("/site\\html\\Head.htm", p), "/site/html/Head.htm");
  EXPECT_EQ(p.listings, 0) << "an exact path needs no listing";
  EXPECT_EQ(LocalPath("/site\\HTML\\head.htm", p), "/site/html/Head.htm");
  EXPECT_EQ(p.listings, 2);
  EXPECT_EQ(LocalPath("/site\\html\\missing.htm", p), "/site/html/missing.htm");
}

}  // namespace
}  // namespace corvane::platform
