// A platform for tests that answers as the platform current when it was made,
// except for what a subclass replaces, and is installed for its lifetime: so
// a fixed clock, made objects or a failing read can be laid over whatever
// platform a test already uses.
#pragma once

#include <cerrno>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/variant.h"
#include "platform/platform.h"

namespace corvane::testing {

class LayeredPlatform : public platform::Platform {
 public:
  LayeredPlatform() : below_(platform::Current()), scope_(*this) {}
  LayeredPlatform(const LayeredPlatform&) = delete;
  LayeredPlatform& operator=(const LayeredPlatform&) = delete;

  int32_t TickCount() override { return below_.TickCount(); }
  platform::LocalTime Now() override { return below_.Now(); }
  automation::Variant CreateObject(std::string_view class_id) override { return below_.CreateObject(class_id); }
  void MessageBox(std::string_view text, std::string_view title) override { below_.MessageBox(text, title); }
  void StartRegisteredProgram(std::string_view name, std::string_view argument) override {
    below_.StartRegisteredProgram(name, argument);
  }
  bool FileExists(const std::string& path) override { return below_.FileExists(path); }
  int64_t FileSize(const std::string& path) override { return below_.FileSize(path); }
  std::string ReadAllText(const std::string& path) override { return below_.ReadAllText(path); }
  int OpenForReading(const std::string& path) override { return below_.OpenForReading(path); }
  ssize_t ReadFile(int fd, char* data, size_t size) override { return below_.ReadFile(fd, data, size); }
  bool FolderExists(const std::string& path) override { return below_.FolderExists(path); }
  std::vector<std::string> ListFolder(const std::string& path) override { return below_.ListFolder(path); }
  platform::FileStamp Stat(const std::string& path) override { return below_.Stat(path); }
  int64_t FileClock() override { return below_.FileClock(); }
  std::optional<uint64_t> FolderGeneration(const std::string& folder) override {
    return below_.FolderGeneration(folder);
  }
  std::string LoopbackHostName() override { return below_.LoopbackHostName(); }
  int CreateTemporaryFile(std::string& path_template) override { return below_.CreateTemporaryFile(path_template); }
  int OpenForAppend(const std::string& path, mode_t mode) override { return below_.OpenForAppend(path, mode); }
  ssize_t WriteFile(int fd, const char* data, size_t size) override { return below_.WriteFile(fd, data, size); }
  int SyncFile(int fd) override { return below_.SyncFile(fd); }
  int TruncateFile(int fd, off_t size) override { return below_.TruncateFile(fd, size); }
  int CloseFile(int fd) override { return below_.CloseFile(fd); }
  int RenameFile(const std::string& from, const std::string& to) override { return below_.RenameFile(from, to); }
  int RemoveFile(const std::string& path) override { return below_.RemoveFile(path); }
  int SyncFolder(const std::string& path) override { return below_.SyncFolder(path); }

 protected:
  platform::Platform& below_;

 private:
  platform::ScopedPlatform scope_;
};

// The local time of an automation date serial (whole seconds).
inline platform::LocalTime LocalTimeOf(automation::Date d) {
  const double day = std::floor(d.serial);
  const auto seconds = static_cast<int32_t>(std::llround((d.serial - day) * 86400.0));
  const automation::CivilDate c = automation::CivilDateOf(static_cast<int64_t>(day));
  return platform::LocalTime{c.year, c.month, c.day, seconds / 3600, seconds / 60 % 60, seconds % 60, 0};
}


// A clock that stands still at a moment the test sets.
class FixedClock : public LayeredPlatform {
 public:
  explicit FixedClock(automation::Date now) : now_(LocalTimeOf(now)) {}
  platform::LocalTime Now() override { return now_; }
  void Set(automation::Date now) { now_ = LocalTimeOf(now); }

 private:
  platform::LocalTime now_;
};

// Objects made by a function of the test; it answers nothing (an empty
// value) for a class it leaves to the platform below.
class MadeObjects : public LayeredPlatform {
 public:
  using Maker = std::function<std::optional<automation::Variant>(std::string_view class_id)>;
  explicit MadeObjects(Maker make) : make_(std::move(make)) {}
  automation::Variant CreateObject(std::string_view class_id) override {
    if (std::optional<automation::Variant> made = make_(class_id)) return *made;
    return below_.CreateObject(class_id);
  }

 private:
  Maker make_;
};

// File calls that fail as the system would refuse them: `fail(call, path)`
// answers the errno to fail with, or 0 to pass the call on. Calls: "open"
// (a temporary file of a write, the path its template), "read" (opening a
// file to read), "write", "sync", "rename" (the path the file it renames).
class FailingFiles : public LayeredPlatform {
 public:
  using Rule = std::function<int(std::string_view call, const std::string& path)>;
  explicit FailingFiles(Rule fail) : fail_(std::move(fail)) {}
  int CreateTemporaryFile(std::string& path_template) override {
    if (Failed("open", path_template)) return -1;
    return below_.CreateTemporaryFile(path_template);
  }
  int OpenForReading(const std::string& path) override {
    if (Failed("read", path)) return -1;
    return below_.OpenForReading(path);
  }
  ssize_t WriteFile(int fd, const char* data, size_t size) override {
    if (Failed("write", "")) return -1;
    return below_.WriteFile(fd, data, size);
  }
  int SyncFile(int fd) override {
    if (Failed("sync", "")) return -1;
    return below_.SyncFile(fd);
  }
  int RenameFile(const std::string& from, const std::string& to) override {
    if (Failed("rename", from)) return -1;
    return below_.RenameFile(from, to);
  }

 private:
  bool Failed(std::string_view call, const std::string& path) {
    const int e = fail_(call, path);
    if (e != 0) errno = e;
    return e != 0;
  }
  Rule fail_;
};

}  // namespace corvane::testing
