#include "host/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/host_test_util.h"

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;
using ::testing::ElementsAre;
using ::testing::Optional;

const char* const kSample =
    "; the host's settings\n"
    "[Settings]\n"
    "svrport=80\n"
    "  Version = 2.5.0.81  \n"
    "Server=\"my-host\"\n"
    "empty=\n"
    "Dup=first\n"
    "dup=second\n"
    "\n"
    "[Other]\n"
    "svrport=9999\n"
    "# a comment=not a key\n"
    "[settings]\n"
    "late=ignored\n";

TEST(IniDocumentTest, ReadsSectionsAndKeysWithoutRegardToCase) {
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"Settings", "svrport", "80"},
      {"SETTINGS", "SVRPORT", "80"},
      {"settings", "version", "2.5.0.81"},  // blanks around key and value dropped
      {"Settings", "Server", "\"my-host\""},  // quotes are the caller's business
      {"Settings", "empty", ""},
      {"Settings", "dup", "first"},  // the first key of a name wins
      {"Other", "svrport", "9999"},
      {"Settings", "late", std::nullopt},  // only the first section of a name counts
      {"Other", "# a comment", std::nullopt},
      {"Settings", "missing", std::nullopt},
      {"Missing", "svrport", std::nullopt},
  };
  IniDocument doc = IniDocument::Parse(kSample);
  for (const auto& c : cases) {
    EXPECT_EQ(doc.Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST(IniDocumentTest, ReadsFilesWithCarriageReturnsAndByteOrderMark) {
  IniDocument doc = IniDocument::Parse("\xEF\xBB\xBF[General]\r\nRefresh=10\r\nBackground=black");
  EXPECT_THAT(doc.Get("general", "refresh"), Optional(std::string("10")));
  EXPECT_THAT(doc.Get("General", "Background"), Optional(std::string("black")));
}

TEST(IniDocumentTest, SetChangesOnlyItsOwnLine) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
  } cases[] = {
      {"existing key keeps its spelling and blanks", "SETTINGS", "version", "3.0",
       "; the host's settings\n[Settings]\nsvrport=80\n  Version = 3.0\nServer=\"my-host\"\nempty=\nDup=first\n"
       "dup=second\n\n[Other]\nsvrport=9999\n# a comment=not a key\n[settings]\nlate=ignored\n"},
      {"new key goes after the section's last line, before the blank", "Settings", "New", "v",
       "; the host's settings\n[Settings]\nsvrport=80\n  Version = 2.5.0.81  \nServer=\"my-host\"\nempty=\n"
       "Dup=first\ndup=second\nNew=v\n\n[Other]\nsvrport=9999\n# a comment=not a key\n[settings]\nlate=ignored\n"},
      {"new section at the end", "Fresh", "k", "1",
       std::string(kSample) + "\n[Fresh]\nk=1\n"},
      {"line breaks in a value cannot add lines", "Other", "svrport", "1\r\n[Evil]\nx=y",
       "; the host's settings\n[Settings]\nsvrport=80\n  Version = 2.5.0.81  \nServer=\"my-host\"\nempty=\n"
       "Dup=first\ndup=second\n\n[Other]\nsvrport=1  [Evil] x=y\n# a comment=not a key\n[settings]\nlate=ignored\n"},
  };
  for (const auto& c : cases) {
    IniDocument doc = IniDocument::Parse(kSample);
    doc.Set(c.section, c.key, c.value);
    EXPECT_EQ(doc.Text(), c.expected) << c.name;
  }
}

TEST(IniDocumentTest, SetKeepsLineEndingsAndWorksOnEmptyText) {
  IniDocument crlf = IniDocument::Parse("[A]\r\nx=1\r\n");
  crlf.Set("a", "y", "2");
  EXPECT_EQ(crlf.Text(), "[A]\r\nx=1\r\ny=2\r\n");

  IniDocument unterminated = IniDocument::Parse("[A]\nx=1");
  unterminated.Set("A", "x", "3");
  EXPECT_EQ(unterminated.Text(), "[A]\nx=3");
  unterminated.Set("A", "y", "4");
  EXPECT_EQ(unterminated.Text(), "[A]\nx=3\ny=4\n");

  IniDocument empty = IniDocument::Parse("");
  empty.Set("General", "Refresh", "10");
  EXPECT_EQ(empty.Text(), "[General]\nRefresh=10\n");
}

class IniStoreTest : public ::testing::Test {
 protected:
  void TearDown() override { SetAtomicWriteFaultForTesting({}); }
  TempFolder dir;
};

TEST_F(IniStoreTest, FileNamesMatchWithoutRegardToCaseAndStayInsideTheFolder) {
  WriteText(dir.path() / "Corvane.ini", "[General]\nRefresh=5\n");
  IniStore store(dir.path());
  EXPECT_EQ(store.Resolve("corvane.INI"), dir.path() / "Corvane.ini");
  EXPECT_EQ(store.Resolve("new.ini"), dir.path() / "new.ini");
  EXPECT_THAT(store.Get("CORVANE.ini", "general", "refresh"), Optional(std::string("5")));
  for (const char* bad : {"../x.ini", "sub/x.ini", "..", "", "a\\b.ini"}) {
    EXPECT_THROW(store.Resolve(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(store.Get("absent.ini", "General", "Refresh"), std::nullopt);
}

TEST_F(IniStoreTest, SeesFilesChangedBehindItsBack) {
  fs::path file = dir.path() / "x.ini";
  WriteText(file, "[S]\nk=1\n");
  IniStore store(dir.path());
  EXPECT_THAT(store.Get("x.ini", "S", "k"), Optional(std::string("1")));
  WriteText(file, "[S]\nk=22\n");
  EXPECT_THAT(store.Get("x.ini", "S", "k"), Optional(std::string("22")));
  fs::remove(file);
  EXPECT_EQ(store.Get("x.ini", "S", "k"), std::nullopt);
}

TEST_F(IniStoreTest, SetWritesThroughAndKeepsTheOtherLines) {
  fs::path file = dir.path() / "Corvane.ini";
  WriteText(file, "; keep me\n[General]\nBackground=black\n\n[Other]\nx=1\n");
  fs::permissions(file, fs::perms(0640));
  IniStore store(dir.path());
  store.Set("corvane.ini", "GENERAL", "background", "navy");
  EXPECT_EQ(ReadText(file), "; keep me\n[General]\nBackground=navy\n\n[Other]\nx=1\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));  // the mode survives the replacement
  EXPECT_THAT(store.Get("Corvane.ini", "General", "Background"), Optional(std::string("navy")));
  store.Set("made.ini", "S", "k", "v");
  EXPECT_EQ(ReadText(dir.path() / "made.ini"), "[S]\nk=v\n");
  EXPECT_THAT(FilesIn(dir.path()), ::testing::UnorderedElementsAre("Corvane.ini", "made.ini"));
}

TEST_F(IniStoreTest, AFailingWriteLeavesTheOldFileAndNoTemporaryFile) {
  const std::string old_text = "[General]\nRefresh=10\nBackground=black\n";
  fs::path file = dir.path() / "Corvane.ini";
  for (const char* stage : {"open", "write", "sync", "rename"}) {
    WriteText(file, old_text);
    IniStore store(dir.path());
    SetAtomicWriteFaultForTesting([stage](std::string_view s) { return s == stage; });
    EXPECT_THROW(store.Set("Corvane.ini", "General", "Refresh", "99"), std::system_error) << stage;
    SetAtomicWriteFaultForTesting({});
    EXPECT_EQ(ReadText(file), old_text) << stage;
    EXPECT_THAT(FilesIn(dir.path()), ElementsAre("Corvane.ini")) << stage;
    // The failed value is not served from memory either.
    EXPECT_THAT(store.Get("Corvane.ini", "General", "Refresh"), Optional(std::string("10"))) << stage;
  }
}

TEST_F(IniStoreTest, AReadOnlyFolderRefusesTheWriteAndKeepsTheFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
  fs::path file = dir.path() / "Corvane.ini";
  WriteText(file, "[General]\nRefresh=10\n");
  fs::permissions(dir.path(), fs::perms(0555));
  IniStore store(dir.path());
  EXPECT_THROW(store.Set("Corvane.ini", "General", "Refresh", "99"), std::system_error);
  fs::permissions(dir.path(), fs::perms(0755));
  EXPECT_EQ(ReadText(file), "[General]\nRefresh=10\n");
}

TEST_F(IniStoreTest, ALinkedFileStaysLinked) {
  fs::create_directories(dir.path() / "real");
  fs::create_directories(dir.path() / "config");
  WriteText(dir.path() / "real" / "settings.ini", "[Settings]\nsvrport=80\n");
  fs::create_symlink(dir.path() / "real" / "settings.ini", dir.path() / "config" / "settings.ini");
  IniStore store(dir.path() / "config");
  store.Set("settings.ini", "Settings", "svrport", "8080");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "config" / "settings.ini"));
  EXPECT_EQ(ReadText(dir.path() / "real" / "settings.ini"), "[Settings]\nsvrport=8080\n");
}

}  // namespace
}  // namespace corvane::host
