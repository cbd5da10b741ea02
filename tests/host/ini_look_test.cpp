// A look at the settings: while one is held (a page request), each INI file
// is read from the disk at most once.
#include <gtest/gtest.h>

#include "host/host_test_util.h"
#include "host/ini_file.h"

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

}  // namespace
}  // namespace corvane::host::testing
