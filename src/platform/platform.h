// The one seam between Corvane and the operating system.
//
// Everything Corvane asks of the system (the millisecond tick counter, the
// wall clock, the message box, starting a program, reading, writing and
// renaming files, listing folders, and the objects made by class name) goes
// through `Platform`.
// The process has one current platform, the real one unless a test installs a
// replacement with `ScopedPlatform`, so a test can make the clock jump or a file
// read fail without touching the code under test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace corvane::platform {

// What one look at a path shows: what is there and, for a platform that
// tells versions of a file apart, the marks that every change of the file
// (a rewrite, a rename over it, a chmod) changes.
struct FileStamp {
  enum Kind : uint8_t { kMissing, kFile, kFolder, kOther };
  Kind kind = kMissing;
  // False when the platform has no such marks: then nothing may be kept
  // about the path, and the fields below are zero.
  bool marked = false;
  int64_t size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;  // last change of the contents, of the entry
  uint64_t inode = 0, device = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A moment of the local wall clock.
struct LocalTime {
  int32_t year = 1970, month = 1, day = 1;  // month and day from 1
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Whether two moments fall in the same second of the wall clock.
inline bool SameSecond(const LocalTime& a, const LocalTime& b) {
  return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day && a.month == b.month &&
         a.year == b.year;
}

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

  // A new object of the class named (CreateObject("Scripting.Dictionary")).
  // The default makes the classes registered with create_object.h.
  virtual automation::Variant CreateObject(std::string_view class_id);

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

  // Reading a file one system call at a time, as for writing below: -1 (and
  // errno set) on failure. The defaults are the system's own calls.
  virtual int OpenForReading(const std::string& path);
  virtual ssize_t ReadFile(int fd, char* data, size_t size);

  // Folders: whether `path` is one, and the names of its entries (without
  // "." and "..", in no fixed order; empty when it is no readable folder).
  // A platform without folders keeps these defaults.
  virtual bool FolderExists(const std::string& path) { return false; }
  virtual std::vector<std::string> ListFolder(const std::string& path) { return {}; }

  // One look at `path`. The default asks FolderExists and FileExists and
  // gives no marks, so a platform that only has those keeps working.
  virtual FileStamp Stat(const std::string& path);
  // Nanoseconds since 1970 on the clock the file system dates changes by.
  virtual int64_t FileClock();

  // A number that changes whenever an entry of `folder` changes after the
  // first ask (one is made, removed, renamed, written or has its mode
  // changed), asked without looking at any file; nothing when the platform
  // cannot tell (then nothing may be kept about the folder). The default
  // cannot tell.
  virtual std::optional<uint64_t> FolderGeneration(const std::string& folder) { return std::nullopt; }
  // FolderGeneration of each folder, in order, asked at once.
  virtual std::vector<std::optional<uint64_t>> FolderGenerations(const std::vector<std::string>& folders);
  // Whether FolderGenerations(folders) would give `generations` now.
  virtual bool SameFolderGenerations(const std::vector<std::string>& folders,
                                     const std::vector<std::optional<uint64_t>>& generations);

  // A name by which this machine reaches its own web server.
  virtual std::string LoopbackHostName() = 0;

  // Writing files, one system call each, so that any step of a write can
  // fail as on a full disk or a failing device. Each answers as the system
  // call does: -1 (and errno set) on failure. The defaults are the system's
  // own calls, so platforms that write nothing need not replace them.
  //
  // CreateTemporaryFile: a new file named after `path_template`, whose last
  // six characters are "XXXXXX" and are replaced by the name made (mode
  // 0600, opened for writing). OpenForAppend: an existing or new file (mode
  // `mode` when new), every write going to its end.
  virtual int CreateTemporaryFile(std::string& path_template);
  virtual int OpenForAppend(const std::string& path, mode_t mode);
  virtual ssize_t WriteFile(int fd, const char* data, size_t size);
  virtual int SyncFile(int fd);
  virtual int TruncateFile(int fd, off_t size);
  virtual int CloseFile(int fd);
  virtual int RenameFile(const std::string& from, const std::string& to);
  virtual int RemoveFile(const std::string& path);
  // Brings the folder's entries (a rename into it) to the disk.
  virtual int SyncFolder(const std::string& path);
};

// Writes all of `text` to `fd` through the current platform, going on after
// a short write; 0, or the errno of the write that failed (ENOSPC for a
// write that took nothing).
int WriteAll(int fd, std::string_view text);

// The real system.
class SystemPlatform : public Platform {
 public:
  int32_t TickCount() override;
  void MessageBox(std::string_view text, std::string_view title) override;
  void StartRegisteredProgram(std::string_view name, std::string_view argument) override;
  bool FileExists(const std::string& path) override;
  int64_t FileSize(const std::string& path) override;
  std::string ReadAllText(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  std::vector<std::string> ListFolder(const std::string& path) override;
  FileStamp Stat(const std::string& path) override;
  // Through inotify: one read of its descriptor (nothing waiting) per ask,
  // one for all the folders of FolderGenerations.
  std::optional<uint64_t> FolderGeneration(const std::string& folder) override;
  std::vector<std::optional<uint64_t>> FolderGenerations(const std::vector<std::string>& folders) override;
  // The same ask, compared in place.
  bool SameFolderGenerations(const std::vector<std::string>& folders,
                             const std::vector<std::optional<uint64_t>>& generations) override;
  std::string LoopbackHostName() override;

  // The program that stands for a registered name: the environment variable
  // CORVANE_PROGRAM_<NAME> (upper case) when set, else "xdg-open" for the
  // browser ("Iexplore").
  static std::string ProgramFor(std::string_view name);
};

// The current platform of the process.
Platform& Current();

// The site folder: the host's application folder, which holds config/ and
// html/. Set by the host at start (`SetSiteFolder`), else taken from the
// environment variable CORVANE_SITE; empty when neither says (setting the
// empty text returns to the environment variable). Registry values
// and relative database paths are looked up in it.
std::string SiteFolder();
// Returns the folder set before ("" when none was).
std::string SetSiteFolder(std::string folder);

// Counts the changes of the current platform, so that what was learnt
// about files through one platform is not used with another.
uint64_t PlatformGeneration();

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
