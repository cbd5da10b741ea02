// The host's log: one line per entry, "YYYY-MM-DD HH:MM:SS type text", appended
// to a file, echoed on the console and kept in memory for the log page.
// A line the file cannot take (a full disk) is still kept in memory and
// echoed; the file keeps whole lines only, and the first failure of a run of
// them, and the recovery after it, are entries of type "Host" of their own.
#pragma once

#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace corvane::host {

class HostLog {
 public:
  // `file` empty: no file. `console` null: no echo.
  HostLog(std::filesystem::path file, std::FILE* console, size_t keep = 1000);

  // Safe from any thread. Line breaks in the text are written as blanks, so
  // that one entry is always one line of the file.
  void Write(const std::string& type, const std::string& text);
  std::vector<HostLogEntry> Recent(size_t max_entries) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  // Appends one line to the file; 0 or the errno of the failing step.
  int Append(const std::string& line);

  std::filesystem::path file_;
  std::FILE* console_;
  size_t keep_;
  mutable std::mutex mu_;
  std::deque<HostLogEntry> recent_;
  bool file_failed_ = false;
};

// Local time now as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();

}  // namespace corvane::host
