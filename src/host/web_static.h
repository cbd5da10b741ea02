// The static files of the site's html/ folder as answers, with "/" as the
// host's home page when the folder has no index.
//
// Small files are kept in memory for a moment: the grid's LED images are
// asked for again and again, and each look-up walks the whole path. A kept
// file is served only while it is unchanged on the disk (one stat). A larger
// file is never read whole: it is sent from the disk a piece at a time (see
// PageBody), so many clients fetching a large file hold little memory.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "host/http_message.h"

namespace corvane::host {

class StaticFiles {
 public:
  // The answer to a GET or HEAD of the decoded `path` below `root`.
  Response Answer(const std::filesystem::path& root, const Request& req, const std::string& path);

 private:
  struct Kept {
    std::shared_ptr<const std::string> body;
    std::string content_type;
    std::filesystem::path file;
    struct stat stamp;
    std::chrono::steady_clock::time_point until;
  };
  std::unordered_map<std::string, Kept> kept_;  // by decoded path
};

}  // namespace corvane::host
