// The seam to the operating system: the current platform, the clock, files,
// and starting the registered browser without a shell.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/error.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using automation::Error;
namespace err = automation::err;

class FakePlatform : public Platform {
 public:
  explicit FakePlatform(int32_t tick) : tick_(tick) {}
  int32_t TickCount() override { return tick_; }
  void MessageBox(std::string_view, std::string_view) override {}
  void StartRegisteredProgram(std::string_view, std::string_view) override {}
  bool FileExists(const std::string&) override { return false; }
  int64_t FileSize(const std::string&) override { throw Error(err::kFileNotFound); }
  std::string ReadAllText(const std::string&) override { throw Error(err::kFileNotFound); }
  std::string LoopbackHostName() override { return "fake"; }

 private:
  int32_t tick_;
};

TEST(ScopedPlatformTest, ReplacesAndRestoresTheCurrentPlatform) {
  Platform* system = &Current();
  EXPECT_NE(dynamic_cast<SystemPlatform*>(system), nullptr);
  FakePlatform outer(1), inner(2);
  {
    ScopedPlatform a(outer);
    EXPECT_EQ(&Current(), &outer);
    EXPECT_EQ(Current().TickCount(), 1);
    {
      ScopedPlatform b(inner);
      EXPECT_EQ(&Current(), &inner);
      EXPECT_EQ(Current().LoopbackHostName(), "fake");
    }
    EXPECT_EQ(&Current(), &outer);
  }
  EXPECT_EQ(&Current(), system);
  EXPECT_EQ(Current().LoopbackHostName(), "localhost");
}

// ---- tick counter ----

uint32_t MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Distance from a to b on the wrapping 32-bit counter.
int32_t TicksBetween(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
}

TEST(TickCountTest, MillisecondsOnTheSystemClockReadAsSigned32Bits) {
  SystemPlatform system;
  uint32_t before = MonotonicMilliseconds();
  int32_t tick = system.TickCount();
  uint32_t after = MonotonicMilliseconds();
  // The reading is the low 32 bits of the monotonic milliseconds.
  EXPECT_GE(TicksBetween(static_cast<int32_t>(before), tick), 0);
  EXPECT_GE(TicksBetween(tick, static_cast<int32_t>(after)), 0);

  int32_t last = tick;
  for (int i = 0; i < 10000; ++i) {
    int32_t now = system.TickCount();
    ASSERT_GE(TicksBetween(last, now), 0) << "went backwards at reading " << i;
    last = now;
  }
  int32_t start = system.TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  int32_t elapsed = TicksBetween(start, system.TickCount());
  EXPECT_GE(elapsed, 29);
  EXPECT_LT(elapsed, 60000);
}

// The local time Now() gives, as minutes of the day, with the UTC second it
// was read in; read again until the second stays the same around it.
std::pair<int, time_t> MinuteOfDayNow(SystemPlatform& system) {
  for (;;) {
    const time_t before = std::time(nullptr);
    const LocalTime t = system.Now();
    if (std::time(nullptr) == before) return {t.hour * 60 + t.minute, before};
  }
}

TEST(NowTest, FollowsAChangeOfTheTimeZoneWithinOneSecond) {
  const char* saved = std::getenv("TZ");
  const std::optional<std::string> old_tz = saved ? std::optional<std::string>(saved) : std::nullopt;
  SystemPlatform system;
  // Zones without daylight saving: UTC+05:30 and UTC-10:00, 15.5 hours apart.
  for (int attempt = 0; attempt < 5; ++attempt) {
    setenv("TZ", "IST-5:30", 1);
    tzset();
    const auto [india, first] = MinuteOfDayNow(system);
    setenv("TZ", "HST10", 1);
    tzset();
    const auto [hawaii, second] = MinuteOfDayNow(system);
    if (first != second) continue;  // the clock turned between them: again
    EXPECT_EQ(((india - hawaii) % 1440 + 1440) % 1440, 15 * 60 + 30);
    break;
  }
  if (old_tz)
    setenv("TZ", old_tz->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// ---- files ----

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-platform-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& content) {
    std::ofstream out(PathOf(name), std::ios::binary);
    out << content;
    return PathOf(name);
  }
  fs::path dir_;
};

int32_t ErrorNumberOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

using FileTest = TempDirTest;

TEST_F(FileTest, ReadsWholeFilesByteForByte) {
  SystemPlatform system;
  const std::string contents[] = {"", "one line", "crlf\r\nlines\r\n", std::string("nul\0inside\xff\xfe", 12),
                                  std::string(200000, 'x')};
  int n = 0;
  for (const auto& content : contents) {
    std::string path = Write("file" + std::to_string(n++), content);
    EXPECT_TRUE(system.FileExists(path));
    EXPECT_EQ(system.FileSize(path), static_cast<int64_t>(content.size()));
    EXPECT_EQ(system.ReadAllText(path), content);
  }
}

TEST_F(FileTest, MissingFilesAndFoldersAreNotFound) {
  SystemPlatform system;
  fs::create_directory(dir_ / "folder");
  const std::string paths[] = {PathOf("missing.txt"), PathOf("folder"), PathOf("missing/inner.txt"), ""};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(system.FileExists(path));
    EXPECT_EQ(ErrorNumberOf([&] { (void)system.FileSize(path); }), err::kFileNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { (void)system.ReadAllText(path); }), err::kFileNotFound);
  }
  try {
    (void)system.ReadAllText(PathOf("missing.txt"));
  } catch (const Error& e) {
    EXPECT_EQ(e.description(), "File not found");
  }
}

TEST_F(FileTest, UnreadableFileIsPermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  SystemPlatform system;
  std::string path = Write("secret.txt", "hidden");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  EXPECT_TRUE(system.FileExists(path));
  EXPECT_EQ(ErrorNumberOf([&] { (void)system.ReadAllText(path); }), err::kPermissionDenied);
}

// ---- starting the registered browser ----

class StartProgramTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : {"CORVANE_PROGRAM_IEXPLORE", "CORVANE_TEST_ARGV_FILE", "CORVANE_TEST_GO_FILE"}) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    // Writes its argument count and each argument in brackets, once it may go.
    script_ = Write("browser.sh",
                    "#!/bin/sh\n"
                    "i=0\n"
                    "while [ -n \"$CORVANE_TEST_GO_FILE\" ] && [ ! -e \"$CORVANE_TEST_GO_FILE\" ] && [ $i -lt 1000 ]; do\n"
                    "  sleep 0.01; i=$((i+1))\n"
                    "done\n"
                    "{\n"
                    "  echo \"$#\"\n"
                    "  for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                    "} > \"$CORVANE_TEST_ARGV_FILE.part\"\n"
                    "mv \"$CORVANE_TEST_ARGV_FILE.part\" \"$CORVANE_TEST_ARGV_FILE\"\n");
    ASSERT_EQ(chmod(script_.c_str(), 0755), 0);
    setenv("CORVANE_PROGRAM_IEXPLORE", script_.c_str(), 1);
    unsetenv("CORVANE_TEST_GO_FILE");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    TempDirTest::TearDown();
  }

  // The file the script writes, once it has appeared (empty when it never does).
  std::string WaitFor(const std::string& path) {
    for (int i = 0; i < 2000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string script_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StartProgramTest, PassesExactlyOneLiteralArgument) {
  const std::string marker = PathOf("x");
  const std::string arguments[] = {
      "http://localhost:8080/Corvane/Corvane.asp",
      "http://h/p?a=1&b=2; touch " + marker + " ; echo \"quoted\" 'single'",
      "$(touch " + marker + ") `touch " + marker + "` | tee " + marker + " > " + marker,
      "  spaces   around  ",
      "",
      "Grüße *.* ~ $HOME \\ \"",
  };
  SystemPlatform system;
  int n = 0;
  for (const auto& argument : arguments) {
    SCOPED_TRACE(argument);
    std::string out = PathOf("argv" + std::to_string(n++));
    setenv("CORVANE_TEST_ARGV_FILE", out.c_str(), 1);
    system.StartRegisteredProgram("Iexplore", argument);
    EXPECT_EQ(WaitFor(out), "1\n[" + argument + "]\n");
  }
  EXPECT_FALSE(fs::exists(marker)) << "a shell interpreted the argument";
}

TEST_F(StartProgramTest, DoesNotWaitForTheProgram) {
  // The program only finishes once the go file exists, which happens after
  // the start has returned.
  std::string out = PathOf("argv");
  std::string go = PathOf("go");
  setenv("CORVANE_TEST_ARGV_FILE", out.c_str(), 1);
  setenv("CORVANE_TEST_GO_FILE", go.c_str(), 1);
  SystemPlatform().StartRegisteredProgram("IEXPLORE", "page");
  EXPECT_FALSE(fs::exists(out));
  Write("go", "");
  EXPECT_EQ(WaitFor(out), "1\n[page]\n");
}

TEST_F(StartProgramTest, ProgramForReadsTheUpperCaseVariable) {
  EXPECT_EQ(SystemPlatform::ProgramFor("Iexplore"), script_);
  EXPECT_EQ(SystemPlatform::ProgramFor("iexplore"), script_);
  unsetenv("CORVANE_PROGRAM_IEXPLORE");
  EXPECT_EQ(SystemPlatform::ProgramFor("Iexplore"), "xdg-open");
  setenv("CORVANE_PROGRAM_IEXPLORE", "", 1);
  EXPECT_EQ(SystemPlatform::ProgramFor("Iexplore"), "xdg-open");
}

TEST_F(StartProgramTest, AProgramThatCannotStartIsAnAutomationError) {
  const std::string not_executable = Write("plain.txt", "#!/bin/sh\necho hi\n");
  const std::string programs[] = {PathOf("no-such-browser"), not_executable, dir_.string(),
                                  "corvane-no-such-program-on-path"};
  SystemPlatform system;
  for (const auto& program : programs) {
    SCOPED_TRACE(program);
    setenv("CORVANE_PROGRAM_IEXPLORE", program.c_str(), 1);
    try {
      system.StartRegisteredProgram("Iexplore", "http://localhost/");
      ADD_FAILURE() << "started";
    } catch (const Error& e) {
      EXPECT_NE(e.number(), 0);
      EXPECT_NE(e.description().find(program), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace corvane::platform
