#include "host/host_log.h"

#include <ctime>
#include <fstream>

namespace corvane::host {

std::string LocalTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

HostLog::HostLog(std::filesystem::path file, std::FILE* console, size_t keep)
    : file_(std::move(file)), console_(console), keep_(keep == 0 ? 1 : keep) {}

void HostLog::Write(const std::string& type, const std::string& text) {
  HostLogEntry entry{LocalTimestamp(), type, text};
  std::string line = entry.time + " " + type + " " + text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  std::lock_guard lock(mu_);
  recent_.push_back(std::move(entry));
  while (recent_.size() > keep_) recent_.pop_front();
  if (!file_.empty()) {
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    out << line << '\n';
    out.flush();
    if (!out && !file_failed_ && console_) {
      std::fprintf(console_, "cannot write the log file %s\n", file_.c_str());
    }
    file_failed_ = !out;
  }
  if (console_) {
    std::fprintf(console_, "%s\n", line.c_str());
    std::fflush(console_);
  }
}

std::vector<HostLogEntry> HostLog::Recent(size_t max_entries) const {
  std::lock_guard lock(mu_);
  size_t from = recent_.size() > max_entries ? recent_.size() - max_entries : 0;
  return {recent_.begin() + static_cast<std::ptrdiff_t>(from), recent_.end()};
}

}  // namespace corvane::host
