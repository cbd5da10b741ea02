// What the file system object keeps about site files between requests:
// every change of a file, and every change of a folder that a case-matched
// path went through, is seen at the next look.
#include "platform/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform/host_path.h"
#include "platform_test_util.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using automation::Call;
using automation::Variant;
using testing::ErrorNumberOf;
using testing::TempFolder;
namespace err = automation::err;

// The system's files on a clock an hour ahead, so that files just written
// count as long settled and their texts are kept; counts what it is asked.
class LaterPlatform : public SystemPlatform {
 public:
  explicit LaterPlatform(int64_t ahead_ns = int64_t{3600} * 1000000000) : ahead_ns_(ahead_ns) {}
  int64_t FileClock() override { return SystemPlatform::FileClock() + ahead_ns_; }
  FileStamp Stat(const std::string& path) override {
    ++stats;
    return SystemPlatform::Stat(path);
  }
  std::string ReadAllText(const std::string& path) override {
    ++reads;
    return SystemPlatform::ReadAllText(path);
  }
  std::vector<std::string> ListFolder(const std::string& path) override {
    ++listings;
    return SystemPlatform::ListFolder(path);
  }
  int stats = 0, reads = 0, listings = 0;

 private:
  int64_t ahead_ns_;
};

// File dates move in ticks of a few milliseconds: a change made in the
// same tick as the previous one could leave the marks as they were, which
// the kept texts guard against with their settling time (skipped here by
// the clock ahead). Waiting a tick makes each change of a case visible.
void NextFileTick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

void SetModified(const std::string& path, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

constexpr time_t kOld = 1'600'000'000;  // some time in 2020

class SiteFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetFileTexts(); }
  std::string Host(const std::string& relative) const { return site_.path().string() + relative; }
  // FileContents' steps within one look: the text, or "missing".
  std::string Read(const std::string& host_path) {
    FileLook look;
    if (!Call(fso_, "FileExists", host_path).ToBool()) return "missing";
    const int64_t size = static_cast<int64_t>(Call(Call(fso_, "GetFile", host_path), "Size").ToDouble());
    Variant stream = Call(fso_, "OpenTextFile", host_path, 1);
    if (size == 0) return "";
    std::string text = Call(stream, "ReadAll").ToString();
    Call(stream, "Close");
    EXPECT_EQ(static_cast<int64_t>(text.size()), size) << host_path;
    return text;
  }
  TempFolder site_;
  Variant fso_ = CreateObject("Scripting.FileSystemObject");
};

TEST_F(SiteFilesTest, AChangedFileIsReadAgainAtTheNextLook) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> change;
    std::string expected;
  } cases[] = {
      {"rewritten, same size, date put back",
       [](const std::string& f) {
         std::ofstream(f, std::ios::binary | std::ios::trunc) << "version 2";
         SetModified(f, kOld);
       },
       "version 2"},
      {"grown, date put back",
       [](const std::string& f) {
         std::ofstream(f, std::ios::binary | std::ios::app) << " and more";
         SetModified(f, kOld);
       },
       "version 1 and more"},
      {"emptied", [](const std::string& f) { std::ofstream(f, std::ios::binary | std::ios::trunc); }, ""},
      {"deleted", [](const std::string& f) { fs::remove(f); }, "missing"},
      {"replaced by a rename, same size and date",
       [](const std::string& f) {
         const std::string other = f + ".new";
         std::ofstream(other, std::ios::binary) << "version 3";
         SetModified(other, kOld);
         fs::rename(other, f);
       },
       "version 3"},
      {"replaced by a folder",
       [](const std::string& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "missing"},
      {"only its date changed", [](const std::string& f) { SetModified(f, kOld + 60); }, "version 1"},
  };
  LaterPlatform later;
  ScopedPlatform scoped(later);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(site_.path() / "html");
    const std::string file = site_.Write("html/page.htm", "version 1");
    SetModified(file, kOld);
    const std::string host = Host("\\html\\page.htm");
    ASSERT_EQ(Read(host), "version 1");
    const int reads = later.reads;
    later.stats = 0;
    ASSERT_EQ(Read(host), "version 1");
    EXPECT_EQ(later.reads, reads) << "the unchanged file is not read again";
    EXPECT_EQ(later.stats, 1) << "one look for all the steps";
    NextFileTick();
    c.change(file);
    EXPECT_EQ(Read(host), c.expected);
    EXPECT_EQ(Read(host), c.expected);
  }
}

TEST_F(SiteFilesTest, AFileChangedJustNowIsReadEveryTime) {
  // On the real clock: the file was written within the settling time, so
  // a second change in the same tick of the file dates is still seen.
  LaterPlatform now(0);
  ScopedPlatform scoped(now);
  const std::string file = site_.Write("html/page.htm", "version 1");
  const std::string host = Host("\\html\\page.htm");
  ASSERT_EQ(Read(host), "version 1");
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "version 2";
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(Read(host), "version 2");
  EXPECT_EQ(now.reads, 2);
}

TEST_F(SiteFilesTest, UnreadableAfterItWasKeptIsAnError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  LaterPlatform later;
  ScopedPlatform scoped(later);
  const std::string file = site_.Write("html/page.htm", "version 1");
  SetModified(file, kOld);
  ASSERT_EQ(Read(Host("\\html\\page.htm")), "version 1");
  NextFileTick();
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  EXPECT_EQ(ErrorNumberOf([&] { Call(fso_, "OpenTextFile", Host("\\html\\page.htm"), 1); }), err::kPermissionDenied);
}

TEST_F(SiteFilesTest, KeptTextsAreNotUsedWithAnotherPlatform) {
  const std::string file = site_.Write("html/page.htm", "version 1");
  SetModified(file, kOld);
  {
    LaterPlatform later;
    ScopedPlatform scoped(later);
    ASSERT_EQ(Read(Host("\\html\\page.htm")), "version 1");
  }
  LaterPlatform other;
  ScopedPlatform scoped(other);
  EXPECT_EQ(Read(Host("\\html\\page.htm")), "version 1");
  EXPECT_EQ(other.reads, 1);
}

// Host paths whose names were matched without regard to case: each change
// of a folder on the way is seen at the next lookup.
TEST_F(SiteFilesTest, ACaseMatchedPathFollowsItsFolders) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder& site)> change;
    std::string expected;  // after the site folder
  } cases[] = {
      {"an exact name appears", [](const TempFolder& s) { s.Write("html/Includes/MENU.TXT", "x"); },
       "/html/Includes/MENU.TXT"},
      {"a name first in byte order appears", [](const TempFolder& s) { s.Write("html/Includes/Menu.txt", "x"); },
       "/html/Includes/Menu.txt"},
      {"the file goes", [](const TempFolder& s) { fs::remove(s.path() / "html/Includes/menu.txt"); },
       "/html/Includes/MENU.TXT"},
      {"the file is renamed in case",
       [](const TempFolder& s) { fs::rename(s.path() / "html/Includes/menu.txt", s.path() / "html/Includes/mEnu.txt"); },
       "/html/Includes/mEnu.txt"},
      {"the folder is renamed in case",
       [](const TempFolder& s) { fs::rename(s.path() / "html/Includes", s.path() / "html/includeS"); },
       "/html/includeS/menu.txt"},
      {"the folder is replaced",
       [](const TempFolder& s) {
         fs::rename(s.path() / "html/Includes", s.path() / "html/old");
         s.Write("html/Includes/MeNu.txt", "x");
       },
       "/html/Includes/MeNu.txt"},
  };
  LaterPlatform later;
  ScopedPlatform scoped(later);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(site_.path() / "html");
    site_.Write("html/Includes/menu.txt", "x");
    const std::string host = Host("\\HTML\\INCLUDES\\MENU.TXT");
    ASSERT_EQ(LocalPath(host), site_.path().string() + "/html/Includes/menu.txt");
    const int listings = later.listings;
    ASSERT_EQ(LocalPath(host), site_.path().string() + "/html/Includes/menu.txt");
    EXPECT_EQ(later.listings, listings) << "the match is remembered";
    NextFileTick();
    c.change(site_);
    EXPECT_EQ(LocalPath(host), site_.path().string() + c.expected);
    EXPECT_EQ(LocalPath(host), site_.path().string() + c.expected);
  }
}

TEST_F(SiteFilesTest, AMissingPathIsFoundOnceItsFileComes) {
  LaterPlatform later;
  ScopedPlatform scoped(later);
  site_.Folder("html");
  const std::string host = Host("\\html\\Links3.htm");
  EXPECT_EQ(Read(host), "missing");
  EXPECT_EQ(Read(host), "missing");
  NextFileTick();
  site_.Write("html/links3.htm", "links");
  EXPECT_EQ(Read(host), "links");
}

}  // namespace
}  // namespace corvane::platform
