// The one seam between Corvane and the operating system.
//
// Everything the plug-in asks of the system (the millisecond tick counter, the
// message box, starting a program, reading files) goes through `Platform`.
// The process has one current platform, the real one unless a test installs a
// replacement with `ScopedPlatform`, so a test can make the clock jump or a file
// read fail without touching the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::platform {

// A moment of the local wall clock.
struct LocalTime {
  int32_t year = 1970, month = 1, day = 1;  // month and day from 1
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Milliseconds since system start; the low 32 bits read as a signed number,
  // so the value wraps to negative after about 24.8 days.
  virtual int32_t TickCount() = 0;

  // The local date and time (the system's time zone). The default reads the
  // system clock, so platforms that do not care about the date need not
  // replace it.
  virtual LocalTime Now();

  // A modal message box with one OK button; returns when it is dismissed.
  virtual void MessageBox(std::string_view text, std::string_view title) = 0;

  // Starts the program registered under `name` (for example "Iexplore", the
  // web browser) with `argument` as its single argument, without a shell, and
  // does not wait for it. Throws an automation error when it cannot start.
  virtual void StartRegisteredProgram(std::string_view name, std::string_view argument) = 0;

  // Files. A missing file makes FileSize and ReadAllText throw error 53.
  virtual bool FileExists(const std::string& path) = 0;
  virtual int64_t FileSize(const std::string& path) = 0;
  virtual std::string ReadAllText(const std::string& path) = 0;

  // A name by which this machine reaches its own web server.
  virtual std::string LoopbackHostName() = 0;
};

// The real system.
class SystemPlatform : public Platform {
 public:
  int32_t TickCount() override;
  void MessageBox(std::string_view text, std::string_view title) override;
  void StartRegisteredProgram(std::string_view name, std::string_view argument) override;
  bool FileExists(const std::string& path) override;
  int64_t FileSize(const std::string& path) override;
  std::string ReadAllText(const std::string& path) override;
  std::string LoopbackHostName() override;

  // The program that stands for a registered name: the environment variable
  // CORVANE_PROGRAM_<NAME> (upper case) when set, else "xdg-open" for the
  // browser ("Iexplore").
  static std::string ProgramFor(std::string_view name);
};

// The current platform of the process.
Platform& Current();

// Installs a replacement platform for the lifetime of the object (tests).
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& replacement);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace corvane::platform
