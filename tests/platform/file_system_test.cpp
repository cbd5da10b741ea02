// "Scripting.FileSystemObject" over real files and through the platform seam.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform_test_util.h"

namespace corvane::platform {
namespace {

using automation::Call;
using automation::Variant;
using testing::ErrorNumberOf;
using testing::ErrorTextOf;
using testing::TempFolder;
namespace err = automation::err;

class FileSystemTest : public ::testing::Test {
 protected:
  // The path as the page chrome builds it: the application folder and "\html\...".
  std::string Host(const std::string& relative) const { return site_.path().string() + relative; }
  // FileContents of the page chrome, written with the object's members.
  std::string ReadAll(const std::string& host_path) {
    Variant stream = Call(fso_, "OpenTextFile", host_path, 1);
    Variant text = Call(stream, "ReadAll");
    Call(stream, "Close");
    return text.ToString();
  }
  TempFolder site_;
  Variant fso_ = CreateObject("Scripting.FileSystemObject");
};

TEST_F(FileSystemTest, FilesByHostPath) {
  site_.Write("html/Head.htm", "<meta name=\"x\">\r\n");
  site_.Write("html/includes/empty.txt", "");
  site_.Folder("html/images");

  struct Case {
    std::string path;
    bool exists;
    int32_t size_error;  // of GetFile(path).Size; 0 when it has a size
    int32_t size;
  } cases[] = {
      {"\\html\\Head.htm", true, 0, 17},
      {"\\HTML\\head.HTM", true, 0, 17},
      {"\\html\\includes\\empty.txt", true, 0, 0},
      {"\\html\\images", false, err::kFileNotFound, 0},
      {"\\html\\images\\", false, err::kFileNotFound, 0},
      {"\\html\\missing.htm", false, err::kFileNotFound, 0},
      {"\\nowhere\\at\\all.htm", false, err::kFileNotFound, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Call(fso_, "FileExists", Host(c.path)), Variant(c.exists));
    EXPECT_EQ(ErrorNumberOf([&] { Call(fso_, "GetFile", Host(c.path)); }), c.size_error);
    if (c.size_error == 0) {
      EXPECT_EQ(Call(Call(fso_, "GetFile", Host(c.path)), "Size"), Variant(c.size));
    }
    if (!c.exists) {
      EXPECT_EQ(ErrorNumberOf([&] { Call(fso_, "OpenTextFile", Host(c.path), 1); }), err::kFileNotFound);
    }
  }
  EXPECT_EQ(Call(fso_, "FolderExists", Host("\\Html\\Images")), Variant(true));
  EXPECT_EQ(Call(fso_, "FolderExists", Host("\\html\\Head.htm")), Variant(false));
  EXPECT_EQ(Call(Call(fso_, "GetFile", Host("\\html\\head.htm")), "Name"), Variant("Head.htm"));
  EXPECT_EQ(ErrorTextOf([&] { Call(fso_, "GetFile", Host("\\html\\images")); }), "File not found");
}

TEST_F(FileSystemTest, ReadsTextAsUtf8WithWindows1252ForOtherBytes) {
  site_.Write("html/utf8.htm", "Gr\xC3\xBC\xC3\x9F" "e\r\n");
  site_.Write("html/old.htm", "Caf\xE9 \x93" "bar\x94\r\n");
  site_.Write("html/bom.htm", "\xEF\xBB\xBF<p>");
  EXPECT_EQ(ReadAll(Host("\\html\\utf8.htm")), "Gr\xC3\xBC\xC3\x9F" "e\r\n");
  EXPECT_EQ(ReadAll(Host("\\html\\OLD.htm")), "Caf\xC3\xA9 \xE2\x80\x9C" "bar\xE2\x80\x9D\r\n");
  EXPECT_EQ(ReadAll(Host("\\html\\bom.htm")), "<p>");
}

TEST_F(FileSystemTest, TextStreamReadsLinesAndStopsAtTheEnd) {
  site_.Write("lines.txt", "one\r\ntwo\n\nlast");
  Variant s = Call(fso_, "OpenTextFile", Host("\\lines.txt"));
  std::vector<std::string> lines;
  while (!Call(s, "AtEndOfStream").ToBool()) lines.push_back(Call(s, "ReadLine").ToString());
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_EQ(ErrorNumberOf([&] { Call(s, "ReadLine"); }), 62);
  EXPECT_EQ(ErrorNumberOf([&] { Call(s, "ReadAll"); }), 62);
  Call(s, "Close");
  EXPECT_EQ(ErrorNumberOf([&] { Call(s, "AtEndOfStream"); }), 54);

  Variant t = Call(fso_, "OpenTextFile", Host("\\lines.txt"), 1);
  Call(t, "SkipLine");
  EXPECT_EQ(Call(t, "ReadAll"), Variant("two\n\nlast"));

  // An empty file has nothing to read at all, as on the platform.
  site_.Write("empty.txt", "");
  Variant e = Call(fso_, "OpenTextFile", Host("\\empty.txt"), 1);
  EXPECT_EQ(Call(e, "AtEndOfStream"), Variant(true));
  EXPECT_EQ(ErrorTextOf([&] { Call(e, "ReadAll"); }), "Input past end of file");

  // Only reading is offered.
  EXPECT_EQ(ErrorNumberOf([&] { Call(fso_, "OpenTextFile", Host("\\lines.txt"), 2); }), err::kInvalidProcedureCall);
  EXPECT_EQ(ErrorNumberOf([&] { Call(fso_, "OpenTextFile", Host("\\lines.txt"), 8, true); }),
            err::kInvalidProcedureCall);
}

// Files that exist but cannot be read, as the seam reports them.
class FailingPlatform : public SystemPlatform {
 public:
  std::string ReadAllText(const std::string& path) override {
    reads.push_back(path);
    throw automation::Error(err::kPermissionDenied);
  }
  std::vector<std::string> reads;
};

TEST_F(FileSystemTest, GoesThroughThePlatformSeam) {
  site_.Write("html/Secret.htm", "text");
  FailingPlatform failing;
  ScopedPlatform scoped(failing);
  EXPECT_EQ(Call(fso_, "FileExists", Host("\\html\\secret.htm")), Variant(true));
  EXPECT_EQ(ErrorNumberOf([&] { Call(fso_, "OpenTextFile", Host("\\html\\secret.htm"), 1); }),
            err::kPermissionDenied);
  EXPECT_EQ(failing.reads, (std::vector<std::string>{site_ / "html/Secret.htm"}));
}

}  // namespace
}  // namespace corvane::platform
