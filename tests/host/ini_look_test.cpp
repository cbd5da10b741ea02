// A look at the settings: while one is held (a page request), each INI file
// is read from the disk at most once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/host_test_util.h"
#include "host/ini_file.h"
#include "platform/platform.h"

namespace corvane::host::testing {
namespace {

TEST(IniLookTest, AFileChangedDuringALookIsSeenAfterIt) {
  TempFolder dir;
  WriteText(dir.path() / "a.ini", "[S]\nk=1\n");
  IniStore store(dir.path());
  {
    IniStore::Look look = store.HoldLook();
    EXPECT_EQ(store.Get("a.ini", "S", "k"), "1");
    WriteText(dir.path() / "a.ini", "[S]\nk=22\n");
    EXPECT_EQ(store.Get("A.INI", "s", "K"), "1");  // from memory
    {
      IniStore::Look inner = store.HoldLook();  // nested: still the same look
      EXPECT_EQ(store.Get("a.ini", "S", "k"), "1");
    }
    EXPECT_EQ(store.Get("a.ini", "S", "k"), "1");
    // The look's own writes are seen at once.
    store.Set("a.ini", "S", "k", "3");
    EXPECT_EQ(store.Get("a.ini", "S", "k"), "3");
  }
  EXPECT_EQ(store.Get("a.ini", "S", "k"), "3");
  WriteText(dir.path() / "a.ini", "[S]\nk=44\n");
  EXPECT_EQ(store.Get("a.ini", "S", "k"), "44");  // no look: every read checks the file
  IniStore::Look next = store.HoldLook();
  EXPECT_EQ(store.Get("a.ini", "S", "k"), "44");
}

// The real files, on a file system whose dates stand still: every look shows
// the same dates, so a rewrite at the same size in place keeps every mark.
// Or one without marks at all.
class StillDates : public platform::SystemPlatform {
 public:
  static constexpr int64_t kDated = 1'700'000'000'000'000'000;
  int64_t now = kDated;
  bool marks = true;

  platform::FileStamp Stat(const std::string& path) override {
    if (!marks) return Platform::Stat(path);
    platform::FileStamp s = SystemPlatform::Stat(path);
    if (s.kind != platform::FileStamp::kMissing) s.mtime_ns = s.ctime_ns = kDated;
    return s;
  }
  int64_t FileClock() override { return now; }
};

// A file rewritten in place at the same size shows the marks it had when
// its dates are coarser than the time between the writes. What was read of
// a file changed shortly before is not trusted: the next request reads it
// again. Only a file left alone for two seconds before it was read is served
// from memory while its marks stay (as they cannot, once a real change sets
// its change time from the clock).
TEST(IniLookTest, ARewriteAtTheSameSizeIsSeenAtTheNextRequest) {
  struct Case {
    const char* name;
    int64_t read_after_ns;  // from the file's dates to the first read
    bool marks;
    const char* next;  // read at the next request, after the rewrite
  } cases[] = {
      {"read at the moment of the change", 0, true, "2"},
      {"read a second later", 1'000'000'000, true, "2"},
      {"read 1.9 s later", 1'900'000'000, true, "2"},
      {"read two seconds later", 2'000'000'000, true, "1"},
      {"no marks", 60'000'000'000, false, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteText(dir.path() / "a.ini", "[S]\nk=1\n");
    StillDates disk;
    disk.marks = c.marks;
    disk.now = StillDates::kDated + c.read_after_ns;
    platform::ScopedPlatform scoped(disk);
    IniStore store(dir.path());
    {
      IniStore::Look look = store.HoldLook();
      EXPECT_EQ(store.Get("a.ini", "S", "k"), "1");
    }
    WriteText(dir.path() / "a.ini", "[S]\nk=2\n");
    disk.now += 10'000'000'000;
    for (int request = 0; request < 2; ++request) {
      IniStore::Look look = store.HoldLook();
      EXPECT_EQ(store.Get("a.ini", "S", "k"), c.next) << "request " << request;
    }
  }
}

// A file missing at the first read of a request stays missing for that
// request; made meanwhile, it is read at the next.
TEST(IniLookTest, AFileMadeDuringALookIsReadAtTheNext) {
  TempFolder dir;
  IniStore store(dir.path());
  {
    IniStore::Look look = store.HoldLook();
    EXPECT_EQ(store.Get("b.ini", "S", "k"), std::nullopt);
    WriteText(dir.path() / "B.ini", "[S]\nk=1\n");
    EXPECT_EQ(store.Get("b.ini", "S", "k"), std::nullopt);
  }
  IniStore::Look look = store.HoldLook();
  EXPECT_EQ(store.Get("b.ini", "S", "k"), "1");
  EXPECT_EQ(store.Get("B.INI", "s", "K"), "1");
}

// The real files, with the listings of folders counted and a clock that runs
// `ahead_ns` before the file system's.
class CountedListings : public platform::SystemPlatform {
 public:
  int64_t ahead_ns = 0;
  int listings = 0;
  std::vector<std::string> ListFolder(const std::string& path) override {
    ++listings;
    return SystemPlatform::ListFolder(path);
  }
  int64_t FileClock() override { return SystemPlatform::FileClock() + ahead_ns; }
};

// A file missing under its exact name is looked for under other spellings in
// its folder; the folder is listed again only once it changed, or while it
// changed too recently for its marks to tell.
TEST(IniLookTest, AMissingFileListsItsFolderOnlyWhenTheFolderChanged) {
  struct Case {
    const char* name;
    int64_t ahead_ns;
    int listings_for_three_requests;
  } cases[] = {{"folder left alone for long", 10'000'000'000, 1}, {"folder changed just now", 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteText(dir.path() / "a.ini", "[S]\nk=1\n");
    CountedListings disk;
    disk.ahead_ns = c.ahead_ns;
    platform::ScopedPlatform scoped(disk);
    IniStore store(dir.path());
    for (int request = 0; request < 3; ++request) {
      IniStore::Look look = store.HoldLook();
      EXPECT_EQ(store.Get("b.ini", "S", "k"), std::nullopt);
      EXPECT_EQ(store.Get("a.ini", "S", "k"), "1");
    }
    EXPECT_EQ(disk.listings, c.listings_for_three_requests);
    // Made under another spelling: the folder changed, so it is found.
    WriteText(dir.path() / "B.INI", "[S]\nk=2\n");
    IniStore::Look look = store.HoldLook();
    EXPECT_EQ(store.Get("b.ini", "S", "k"), "2");
    EXPECT_EQ(disk.listings, c.listings_for_three_requests + 1);
  }
}

}  // namespace
}  // namespace corvane::host::testing
