/*
 * Stamps each entry with the local time, keeps it in a bounded queue and appends it to a file that
 * is opened and closed for every line. Write holds one mutex across memory, file and console, so
 * concurrent entries reach all three in the same order. Recent takes the same mutex to copy the
 * newest entries.
 */
#include "host/host_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/backends/status_text.h"
#include "platform/platform.h"

namespace corvane::host {

std::string LocalTimestamp() { return backends::LocalTimeText("%Y-%m-%d %H:%M:%S"); }

// A keep of 0 becomes 1, so the trimming in Write never empties the queue.
HostLog::HostLog(std::filesystem::path file, std::FILE* console, size_t keep)
    : file_(std::move(file)), console_(console), keep_(keep == 0 ? 1 : keep) {}

int HostLog::Append(const std::string& line) {
  platform::Platform& system = platform::Current();
  int fd = system.OpenForAppend(file_.string(), 0644);
  if (fd < 0) return errno;
  struct stat st {};
  // The size to cut back to if the write fails; -1 means it is not known, and then nothing is
  // truncated.
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  int error = platform::WriteAll(fd, line);
  // A line the disk took only in part is taken back, so that the next line
  // does not continue it.
  if (error != 0 && before >= 0) system.TruncateFile(fd, before);
  if (system.CloseFile(fd) != 0 && error == 0) error = errno;
  return error;
}

void HostLog::Write(const std::string& type, const std::string& text) {
  HostLogEntry entry{LocalTimestamp(), type, text};
  // Copied because entry is moved into the queue below, while the notes still need its time.
  const std::string entry_time = entry.time;
  std::string line = entry.time + " " + type + " " + text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  std::lock_guard lock(mu_);
  recent_.push_back(std::move(entry));
  while (recent_.size() > keep_) recent_.pop_front();
  if (!file_.empty()) {
    const int error = Append(line + '\n');
    if (error != 0 && !file_failed_) {
      // Said once, until the file takes lines again, and kept in memory so
      // that the log page shows why the file lacks them.
      std::string note = "Cannot write the log file " + file_.string() + ": " + std::strerror(error);
      recent_.push_back(HostLogEntry{entry_time, "Host", note});
      while (recent_.size() > keep_) recent_.pop_front();
      if (console_) std::fprintf(console_, "%s\n", note.c_str());
    }
    // The line that got through is already in the file, so the note follows it there.
    if (error == 0 && file_failed_) {
      std::string note = "The log file " + file_.string() + " takes lines again";
      Append(entry_time + " Host " + note + '\n');
      recent_.push_back(HostLogEntry{entry_time, "Host", note});
      while (recent_.size() > keep_) recent_.pop_front();
      if (console_) std::fprintf(console_, "%s\n", note.c_str());
    }
    file_failed_ = error != 0;
  }
  if (console_) {
    std::fprintf(console_, "%s\n", line.c_str());
    std::fflush(console_);
  }
}

std::vector<HostLogEntry> HostLog::Recent(size_t max_entries) const {
  std::lock_guard lock(mu_);
  // With 5 entries and max_entries 2, from is 3 and the last two are returned, oldest first.
  size_t from = recent_.size() > max_entries ? recent_.size() - max_entries : 0;
  return {recent_.begin() + static_cast<std::ptrdiff_t>(from), recent_.end()};
}

}  // namespace corvane::host
