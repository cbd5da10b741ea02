#include "host/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/host_test_util.h"
#include "support/layered_platform.h"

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

// Which lines belong to which section, and which key of a name is read,
// also on a document read after changes made to it in memory.
TEST(IniDocumentTest, FindsTheFirstSectionAndKeyOfANameBeforeAndAfterChanges) {
  const char* const text =
      "top=1\n"
      "[]\n"
      "top=2\n"
      "[ Spaced ]\n"
      "K=3\n"
      "[unclosed\n"
      "k2=4\n"
      "[Caf\xC3\xA9]\n"
      "k=5\n"
      "[spaced] ; again\n"
      "K=6\n"
      "other=7\n";
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"", "top", "1"},  // the lines before the first header, which "[]" does not take over
      {"spaced", "k", "3"},
      {"SPACED", "K2", "4"},  // a "[" line without "]" is no header
      {"Spaced", "other", std::nullopt},  // only the first section of a name counts
      {"caf\xC3\xA9", "K", "5"},
      {"CAF\xC3\x89", "k", std::nullopt},  // letters beyond ASCII match as written only
      {"[unclosed", "k2", std::nullopt},
  };
  IniDocument doc = IniDocument::Parse(text);
  for (const auto& c : cases) EXPECT_EQ(doc.Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  // A key added near the top moves every later line: all is found where it went.
  doc.Set("", "first", "0");
  doc.Set("SPACED", "new", "8");
  doc.Set("Added", "a", "9");
  doc.Set("spaced", "K", "10");
  for (const auto& c : cases) {
    std::optional<std::string> expected = c.expected;
    if (std::string_view(c.key) == "k" && std::string_view(c.section) == "spaced") expected = "10";
    EXPECT_EQ(doc.Get(c.section, c.key), expected) << "after the changes: " << c.section << "/" << c.key;
  }
  EXPECT_THAT(doc.Get("", "FIRST"), Optional(std::string("0")));
  EXPECT_THAT(doc.Get("spaced", "NEW"), Optional(std::string("8")));
  EXPECT_THAT(doc.Get("added", "A"), Optional(std::string("9")));
  EXPECT_EQ(doc.Get("Added", "new"), std::nullopt);
  EXPECT_EQ(doc.Text(),
            "top=1\nfirst=0\n[]\ntop=2\n[ Spaced ]\nK=10\n[unclosed\nk2=4\nnew=8\n[Caf\xC3\xA9]\nk=5\n"
            "[spaced] ; again\nK=6\nother=7\n\n[Added]\na=9\n");
}

TEST(IniDocumentTest, ReadsFilesWithCarriageReturnsAndByteOrderMark) {
  IniDocument doc = IniDocument::Parse("\xEF\xBB\xBF[General]\r\nRefresh=10\r\nBackground=black");
  EXPECT_THAT(doc.Get("general", "refresh"), Optional(std::string("10")));
  EXPECT_THAT(doc.Get("General", "Background"), Optional(std::string("black")));
}

// Found by fuzzing: a carriage return that did not end a CR LF line (the
// last line's, or one in a file of LF lines) was lost each time the file was
// read and written back. Carriage returns around a value are not part of it.
TEST(IniDocumentTest, CarriageReturnsAreWrittenBackAsTheyWere) {
  for (const char* text : {"[A]\r\nk=v\r", "[Weather\rA\r\r\r", "k=v\r\r", "\r", "a\nb\r\n#c\r\r\n\r\r"}) {
    IniDocument doc = IniDocument::Parse(text);
    EXPECT_EQ(doc.Text(), text);
  }
  IniDocument doc = IniDocument::Parse("[A]\nk=v\r\r\nj = w\r");
  EXPECT_THAT(doc.Get("A", "k"), Optional(std::string("v")));
  EXPECT_THAT(doc.Get("A", "j"), Optional(std::string("w")));
  doc.Set("A", "j", "x");
  EXPECT_EQ(doc.Text(), "[A]\nk=v\r\r\nj = x");
  // A CR LF file keeps CR LF, a stray LF line among them included.
  IniDocument crlf = IniDocument::Parse("[A]\r\nk=v\nj=w\r\n");
  EXPECT_EQ(crlf.Text(), "[A]\r\nk=v\r\nj=w\r\n");
}

// Found by fuzzing: a key added to the lines before the first header of a
// file that opens with a byte order mark went in front of the mark, which then
// hid the header behind it, and the whole section was lost.
TEST(IniDocumentTest, AKeyAddedFirstKeepsTheByteOrderMarkFirst) {
  IniDocument doc = IniDocument::Parse("\xEF\xBB\xBF[Settings]\nk=1\n");
  doc.Set("", "top", "2");
  EXPECT_EQ(doc.Text(), "\xEF\xBB\xBFtop=2\n[Settings]\nk=1\n");
  IniDocument back = IniDocument::Parse(doc.Text());
  EXPECT_THAT(back.Get("Settings", "k"), Optional(std::string("1")));
  EXPECT_THAT(back.Get("", "top"), Optional(std::string("2")));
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

  // Found by fuzzing: in an empty text (or a missing file) a key of the
  // section without a name went under a header "[]", which reads as another
  // section, so it could never be read back.
  for (IniDocument unnamed : {IniDocument::Parse(""), IniDocument()}) {
    unnamed.Set("", "top", "1");
    EXPECT_EQ(unnamed.Text(), "top=1\n");
    EXPECT_EQ(IniDocument::Parse(unnamed.Text()).Get("", "top"), "1");
  }
}

// Found by fuzzing: a section name with a line break or "]" was written as a
// header that reads as another section, so the value could never be read
// back and every save added the section again. Names that cannot be read
// back as given are refused, and the text stays as it was.
TEST(IniDocumentTest, SetRefusesNamesThatCouldNotBeReadBack) {
  const std::string text = "[A]\nk=v\n[B]\nk = w\n";
  const std::pair<const char*, const char*> refused[] = {
      {"51\n[A]", "top"}, {"A]x", "k"}, {" A", "k"}, {"A\t", "k"}, {"A\r", "k"},
      {"A", "k=1"}, {"A", "k\nj"}, {"A", " k"}, {"A", ";k"}, {"A", "#k"}, {"A", "[k"},
      {"", "\xEF\xBB\xBF; ctom,me"}, {"\xEF\xBB\xBF" "A", "k"},
  };
  for (const auto& [section, key] : refused) {
    IniDocument doc = IniDocument::Parse(text);
    EXPECT_THROW(doc.Set(section, key, "x"), std::invalid_argument) << section << " / " << key;
    EXPECT_EQ(doc.Text(), text);
  }
  // What is accepted reads back as written.
  IniDocument doc = IniDocument::Parse(text);
  doc.Set("a[b", "k]", "1");
  doc.Set("", "top", "2");
  doc.Set("B", "", "3");
  IniDocument back = IniDocument::Parse(doc.Text());
  EXPECT_THAT(back.Get("A[B", "K]"), Optional(std::string("1")));
  EXPECT_THAT(back.Get("", "top"), Optional(std::string("2")));
  EXPECT_THAT(back.Get("b", ""), Optional(std::string("3")));
}

class IniStoreTest : public ::testing::Test {
 protected:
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
    {
      corvane::testing::FailingFiles failing(
          [stage](std::string_view call, const std::string&) { return call == stage ? EIO : 0; });
      EXPECT_THROW(store.Set("Corvane.ini", "General", "Refresh", "99"), std::system_error) << stage;
    }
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

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;
using ::testing::HasSubstr;
using ::testing::Optional;
using ::testing::UnorderedElementsAre;

class UnreadableIniTest : public ::testing::Test {
 protected:
  // Opening `file` to read fails with `error`.
  void FailReads(const fs::path& file, int error) {
    failing.emplace([file, error](std::string_view call, const std::string& path) {
      return call == "read" && path == file.string() ? error : 0;
    });
  }

  IniStore Store() {
    return IniStore(dir.path(), [this](const std::string& text) { log.push_back(text); });
  }

  TempFolder dir;
  std::vector<std::string> log;
  std::optional<corvane::testing::FailingFiles> failing;
};

// A file that is there but cannot be read: every read and every save fails
// with the system's reason, the file keeps its bytes, and the log hears of it
// once. The injected failures stand for a mode-000 file or one of another
// user (root would read those); the others are real for any user.
TEST_F(UnreadableIniTest, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string text = "; the place\n[Settings]\nVersion=2.5.0.81\nLatitude=42.36\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::errc expected;
  } cases[] = {
      {"permission denied",
       [this](const fs::path& f) { FailReads(f, EACCES); },
       std::errc::permission_denied},
      {"input/output error",
       [this](const fs::path& f) { FailReads(f, EIO); },
       std::errc::io_error},
      {"a folder of that name",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       std::errc::is_a_directory},
      {"a link to itself",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_symlink(f.filename(), f);
       },
       std::errc::too_many_symbolic_link_levels},
  };
  const fs::path file = dir.path() / "settings.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file);
    WriteText(file, text);
    log.clear();
    IniStore store = Store();
    EXPECT_THAT(store.Get("settings.ini", "Settings", "Version"), Optional(std::string("2.5.0.81")));
    c.make(file);
    for (int i = 0; i < 3; ++i) {
      try {
        store.Get("settings.ini", "Settings", "Version");
        ADD_FAILURE() << "the read did not fail";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_condition(c.expected));
        EXPECT_THAT(e.what(), HasSubstr(file.string()));
      }
      try {
        store.Set("settings.ini", "Settings", "svrport", "8080");
        ADD_FAILURE() << "the save was not refused";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_condition(c.expected));
      }
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr("Cannot read " + file.string() + ": "));
    EXPECT_THAT(log[0], HasSubstr(std::make_error_code(c.expected).message()));
    failing.reset();
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
      EXPECT_EQ(ReadText(file), text);
      // Readable again: served, saved and logged once more.
      EXPECT_THAT(store.Get("settings.ini", "Settings", "Latitude"), Optional(std::string("42.36")));
      store.Set("settings.ini", "Settings", "svrport", "8080");
      EXPECT_EQ(ReadText(file), text + "svrport=8080\n");
      ASSERT_EQ(log.size(), 2u);
      EXPECT_THAT(log[1], HasSubstr("can be read again"));
    }
    EXPECT_THAT(FilesIn(dir.path()), ::testing::ElementsAre("settings.ini"));
  }
}

TEST_F(UnreadableIniTest, AMissingFileIsEmptyAndMadeByASave) {
  IniStore store = Store();
  EXPECT_EQ(store.Get("Corvane.ini", "General", "Refresh"), std::nullopt);
  store.Set("Corvane.ini", "General", "Refresh", "5");
  EXPECT_EQ(ReadText(dir.path() / "Corvane.ini"), "[General]\nRefresh=5\n");
  EXPECT_TRUE(log.empty());
}

// The owner's "read-only" holds even for root, whom the system would let
// rename over it.
TEST_F(UnreadableIniTest, AReadOnlyFileIsNotReplaced) {
  const std::string text = "[General]\nRefresh=10\n";
  fs::create_directories(dir.path() / "real");
  for (auto mode : {fs::perms(0444), fs::perms(0400), fs::perms(0000)}) {
    for (bool linked : {false, true}) {
      SCOPED_TRACE(::testing::Message() << std::oct << static_cast<int>(mode) << (linked ? " linked" : ""));
      fs::path file = dir.path() / "Corvane.ini";
      fs::path target = linked ? dir.path() / "real" / "Corvane.ini" : file;
      fs::remove(file);
      fs::remove(target);
      WriteText(target, text);
      if (linked) fs::create_symlink(target, file);
      fs::permissions(target, mode);
      IniStore store = Store();
      try {
        store.Set("Corvane.ini", "General", "Refresh", "99");
        ADD_FAILURE() << "the save was not refused";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_condition(std::errc::permission_denied));
      }
      EXPECT_EQ(fs::status(target).permissions(), mode);
      fs::permissions(target, fs::perms(0644));
      EXPECT_EQ(ReadText(target), text);
      EXPECT_EQ(fs::is_symlink(file), linked);
    }
  }
  EXPECT_THAT(FilesIn(dir.path()), UnorderedElementsAre("Corvane.ini", "real"));
}

TEST(LeftoverTemporaryFilesTest, OnlyTheTemporaryFilesOfSavesAreRemoved) {
  TempFolder dir;
  const fs::path d = dir.path();
  for (const char* name : {".Corvane.ini.tmp-Ab12Cd", ".settings.ini.tmp-000000", ".web_settings.ini.tmp-zZzZzZ",
                           "Corvane.ini", ".Corvane.ini.tmp-abc", "Corvane.ini.tmp-Ab12Cd", ".Corvane.ini.tmp-Ab12Cd7",
                           ".Corvane.ini.tmp-Ab_2Cd", ".tmp-Ab12Cd", "notes.txt"}) {
    WriteText(d / name, "x");
  }
  fs::create_directory(d / ".dir.ini.tmp-ABCDEF");
  fs::create_symlink("notes.txt", d / ".link.ini.tmp-ABCDEF");
  EXPECT_THAT(RemoveLeftoverTemporaryFiles(d),
              UnorderedElementsAre(".Corvane.ini.tmp-Ab12Cd", ".settings.ini.tmp-000000", ".web_settings.ini.tmp-zZzZzZ"));
  EXPECT_THAT(FilesIn(d), UnorderedElementsAre("Corvane.ini", ".Corvane.ini.tmp-abc", "Corvane.ini.tmp-Ab12Cd",
                                               ".Corvane.ini.tmp-Ab12Cd7", ".Corvane.ini.tmp-Ab_2Cd", ".tmp-Ab12Cd",
                                               "notes.txt", ".dir.ini.tmp-ABCDEF", ".link.ini.tmp-ABCDEF"));
  EXPECT_TRUE(RemoveLeftoverTemporaryFiles(d / "absent").empty());
}

}  // namespace
}  // namespace corvane::host
