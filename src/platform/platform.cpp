#include "platform/platform.h"

#include <spawn.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "automation/error.h"
#include "platform/create_object.h"

extern char** environ;

namespace corvane::platform {

using automation::Error;
namespace err = automation::err;

namespace {

Platform* g_current = nullptr;

Platform& System() {
  static SystemPlatform system;
  return system;
}

}  // namespace

int32_t SystemPlatform::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

namespace {

// The C library's time zone as tzset() last left it: its names and offset,
// which any load of another zone sets anew.
struct ZoneMarks {
  const char* names[2] = {nullptr, nullptr};
  long offset = 0;
  int daylight = 0;
  friend bool operator==(const ZoneMarks&, const ZoneMarks&) = default;
};

ZoneMarks CurrentZoneMarks() { return ZoneMarks{{tzname[0], tzname[1]}, timezone, daylight}; }

// The broken-down local time of the last second asked about on this thread,
// with the zone it was taken in: localtime_r costs far more than a look at
// the clock, and a page asks for the time many times a second.
struct KeptSecond {
  time_t second = -1;
  ZoneMarks zone;
  tm local{};
};

}  // namespace

LocalTime Platform::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  thread_local KeptSecond kept;
  if (ts.tv_sec != kept.second || CurrentZoneMarks() != kept.zone) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    kept.second = ts.tv_sec;
    kept.local = local;
    // After the conversion: the first one of a process loads the zone.
    kept.zone = CurrentZoneMarks();
  }
  const tm& local = kept.local;
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min,         local.tm_sec,     static_cast<int32_t>(ts.tv_nsec / 1000000)};
}

void SystemPlatform::MessageBox(std::string_view text, std::string_view title) {
  std::cerr << "[" << title << "] " << text << " [OK]" << std::endl;
}

std::string SystemPlatform::ProgramFor(std::string_view name) {
  std::string var = "CORVANE_PROGRAM_";
  for (char c : name) var += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (const char* p = std::getenv(var.c_str()); p && *p) return p;
  return "xdg-open";
}

void SystemPlatform::StartRegisteredProgram(std::string_view name, std::string_view argument) {
  std::string program = ProgramFor(name);
  std::string arg(argument);
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) throw Error(err::kFileNotFound, "Cannot start " + program + ": " + std::strerror(rc));
  // The program runs on by itself; reap it in the background so it leaves no zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

bool SystemPlatform::FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t SystemPlatform::FileSize(const std::string& path) {
  // Only regular files count, as in FileExists: a folder is no file.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw Error(err::kFileNotFound);
  return static_cast<int64_t>(st.st_size);
}

std::string SystemPlatform::ReadAllText(const std::string& path) {
  // A folder opens for reading on this system but has no text: it is not found.
  if (!SystemPlatform::FileExists(path)) throw Error(err::kFileNotFound);
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(errno == EACCES || errno == EPERM ? err::kPermissionDenied : err::kFileNotFound);
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw Error(err::kPermissionDenied);
  return s.str();
}

bool SystemPlatform::FolderExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileStamp Platform::Stat(const std::string& path) {
  FileStamp s;
  if (FolderExists(path))
    s.kind = FileStamp::kFolder;
  else if (FileExists(path))
    s.kind = FileStamp::kFile;
  return s;
}

int64_t Platform::FileClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

FileStamp SystemPlatform::Stat(const std::string& path) {
  FileStamp s;
  struct stat st{};
  // Whatever keeps the path from being looked at (no such entry, no right
  // to search a folder on the way) leaves nothing there, as for FileExists.
  if (::stat(path.c_str(), &st) != 0) return s;
  s.kind = S_ISREG(st.st_mode) ? FileStamp::kFile : S_ISDIR(st.st_mode) ? FileStamp::kFolder : FileStamp::kOther;
  s.marked = true;
  s.size = static_cast<int64_t>(st.st_size);
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.device = static_cast<uint64_t>(st.st_dev);
  return s;
}

std::vector<std::string> SystemPlatform::ListFolder(const std::string& path) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return names;
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

namespace {

// One inotify descriptor for the process and the folders asked about, each
// with the number of the last event seen in it (events are numbered for the
// whole process, so a folder watched anew never shows an old number).
class FolderWatches {
 public:
  std::optional<uint64_t> Generation(const std::string& folder) {
    std::lock_guard lock(mu_);
    if (fd_ == -1) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return std::nullopt;
    Drain();
    return Watched(folder);
  }
  std::vector<std::optional<uint64_t>> Generations(const std::vector<std::string>& folders) {
    std::lock_guard lock(mu_);
    if (fd_ == -1) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return std::vector<std::optional<uint64_t>>(folders.size());
    Drain();
    std::vector<std::optional<uint64_t>> out;
    out.reserve(folders.size());
    for (const std::string& folder : folders) out.push_back(Watched(folder));
    return out;
  }
  bool Same(const std::vector<std::string>& folders, const std::vector<std::optional<uint64_t>>& generations) {
    std::lock_guard lock(mu_);
    if (fd_ == -1) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (folders.size() != generations.size()) return false;
    if (fd_ < 0) return std::all_of(generations.begin(), generations.end(), [](const auto& g) { return !g; });
    Drain();
    // Every folder is asked, as FolderGenerations does: each is watched from now on.
    bool same = true;
    for (size_t i = 0; i < folders.size(); ++i) same = Watched(folders[i]) == generations[i] && same;
    return same;
  }

 private:
  // The folder's generation after the events read, watching it from now on.
  std::optional<uint64_t> Watched(const std::string& folder) {
    auto it = by_folder_.find(folder);
    if (it == by_folder_.end()) {
      const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                         IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                             IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
      if (wd < 0) return std::nullopt;
      it = by_folder_.emplace(folder, wd).first;
      last_.try_emplace(wd, ++events_);
    }
    auto last = last_.find(it->second);
    if (last == last_.end()) return std::nullopt;  // the folder went away: watched no longer
    return std::max(last->second, overflowed_at_);
  }

  void Drain() {
    alignas(inotify_event) char buf[4096];
    while (true) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return;  // EAGAIN: nothing more
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        // Lost events may have been any folder's.
        if (e->mask & IN_Q_OVERFLOW) overflowed_at_ = ++events_;
        if (auto c = last_.find(e->wd); c != last_.end()) {
          c->second = ++events_;
          // A folder moved away: its watch would follow it, so the next ask
          // watches whatever stands at the path now.
          if (e->mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_, e->wd);
          if (e->mask & (IN_IGNORED | IN_MOVE_SELF)) Forget(e->wd);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }
  void Forget(int wd) {
    last_.erase(wd);
    std::erase_if(by_folder_, [wd](const auto& f) { return f.second == wd; });
  }

  std::mutex mu_;
  int fd_ = -1;
  std::unordered_map<std::string, int> by_folder_;
  std::unordered_map<int, uint64_t> last_;
  uint64_t events_ = 0;
  uint64_t overflowed_at_ = 0;
};

FolderWatches& Watches() {
  static FolderWatches watches;
  return watches;
}

}  // namespace

bool Platform::SameFolderGenerations(const std::vector<std::string>& folders,
                                     const std::vector<std::optional<uint64_t>>& generations) {
  return FolderGenerations(folders) == generations;
}

std::vector<std::optional<uint64_t>> Platform::FolderGenerations(const std::vector<std::string>& folders) {
  std::vector<std::optional<uint64_t>> out;
  out.reserve(folders.size());
  for (const std::string& folder : folders) out.push_back(FolderGeneration(folder));
  return out;
}

std::optional<uint64_t> SystemPlatform::FolderGeneration(const std::string& folder) {
  return Watches().Generation(folder);
}

std::vector<std::optional<uint64_t>> SystemPlatform::FolderGenerations(const std::vector<std::string>& folders) {
  return Watches().Generations(folders);
}

bool SystemPlatform::SameFolderGenerations(const std::vector<std::string>& folders,
                                           const std::vector<std::optional<uint64_t>>& generations) {
  return Watches().Same(folders, generations);
}

std::string SystemPlatform::LoopbackHostName() { return "localhost"; }

automation::Variant Platform::CreateObject(std::string_view class_id) { return CreateRegisteredObject(class_id); }

int Platform::OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

ssize_t Platform::ReadFile(int fd, char* data, size_t size) { return ::read(fd, data, size); }

int Platform::CreateTemporaryFile(std::string& path_template) { return ::mkostemp(path_template.data(), O_CLOEXEC); }

int Platform::OpenForAppend(const std::string& path, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, mode);
}

ssize_t Platform::WriteFile(int fd, const char* data, size_t size) { return ::write(fd, data, size); }

int Platform::SyncFile(int fd) { return ::fsync(fd); }

int Platform::TruncateFile(int fd, off_t size) { return ::ftruncate(fd, size); }

int Platform::CloseFile(int fd) { return ::close(fd); }

int Platform::RenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }

int Platform::RemoveFile(const std::string& path) { return ::unlink(path.c_str()); }

int Platform::SyncFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = ::fsync(fd);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return rc;
}

int WriteAll(int fd, std::string_view text) {
  Platform& p = Current();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = p.WriteFile(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

namespace {
std::mutex g_site_mu;
std::string g_site_folder;
bool g_site_folder_set = false;
}  // namespace

std::string SiteFolder() {
  {
    std::lock_guard lock(g_site_mu);
    if (g_site_folder_set) return g_site_folder;
  }
  const char* env = std::getenv("CORVANE_SITE");
  return env ? env : "";
}

std::string SetSiteFolder(std::string folder) {
  std::lock_guard lock(g_site_mu);
  std::string previous = std::exchange(g_site_folder, std::move(folder));
  g_site_folder_set = !g_site_folder.empty();
  return previous;
}

Platform& Current() { return g_current ? *g_current : System(); }

namespace {
std::atomic<uint64_t> g_generation{0};
}  // namespace

uint64_t PlatformGeneration() { return g_generation.load(std::memory_order_acquire); }

ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(g_current) {
  g_current = &replacement;
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}
ScopedPlatform::~ScopedPlatform() {
  g_current = previous_;
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace corvane::platform
