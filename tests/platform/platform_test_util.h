// Helpers for the platform's tests: a temporary folder, files in it, and the
// site folder set for one test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "support/errors.h"

namespace corvane::platform::testing {

namespace fs = std::filesystem;
using corvane::testing::ErrorNumberOf;
using corvane::testing::ErrorTextOf;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "corvane-platform-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

  // Writes a file (and its folders) below the folder; returns its path.
  std::string Write(const std::string& relative, const std::string& bytes) const {
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  std::string Folder(const std::string& relative) const {
    fs::create_directories(path_ / relative);
    return (path_ / relative).string();
  }

 private:
  fs::path path_;
};

// A file's bytes ("" when it cannot be read).
inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The site folder for the lifetime of the object.
class ScopedSiteFolder {
 public:
  explicit ScopedSiteFolder(const std::string& folder) : previous_(SetSiteFolder(folder)) {}
  ~ScopedSiteFolder() { SetSiteFolder(previous_); }

 private:
  std::string previous_;
};

}  // namespace corvane::platform::testing
