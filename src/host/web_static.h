// The static files of the site's html/ folder as answers, with "/" as the
// host's home page when the folder has no index.
//
// Small files are kept in memory: the grid's LED images are asked for again
// and again, and each look-up walks the whole path. A kept file reached
// without a link is served while the system's watch (inotify) of its folder
// and of every folder above it up to the root reports no change, without a
// look at the file; it is looked at (one stat) once a second besides, for
// what the watch cannot see (a second hard link written to, say). A kept file
// reached through a link, or on a platform without watches, is looked at on
// every request. A kept file's answer head for a kept-alive HTTP/1.1 request
// is made once, with it. A larger file is never read whole: it is sent from
// the disk a piece at a time (see PageBody), so many clients fetching a large
// file hold little memory.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/http_message.h"

namespace corvane::host {

class StaticFiles {
 public:
  // A kept file's answer to a kept-alive HTTP/1.1 GET or HEAD: the head the
  // connection would write for it, and the body.
  struct Prepared {
    const std::string& head;
    const std::shared_ptr<const std::string>& body;
  };

  // The answer to a GET or HEAD of the decoded `path` below `root`.
  Response Answer(const std::filesystem::path& root, const Request& req, const std::string& path);

  // The prepared answer of `path` when it is kept and unchanged; nothing
  // otherwise (then Answer looks it up). Only paths that Answer served are
  // kept, so a path found here is one of the static files.
  std::optional<Prepared> KeptAnswer(const std::string& path);

 private:
  struct Entry {
    std::shared_ptr<const std::string> body;
    std::string content_type;
    std::filesystem::path file;
    struct stat stamp;
    // The folders whose watch tells of a change, and their generations when
    // the file was read; none: the file is looked at on every request.
    std::vector<std::string> folders;
    std::vector<std::optional<std::uint64_t>> generations;
    std::chrono::steady_clock::time_point looked;  // the last stat
    std::string head;  // for a kept-alive HTTP/1.1 request
  };
  // The kept entry of `path` when it is still the file's version; drops it
  // otherwise.
  Entry* Unchanged(const std::string& path);

  std::string root_;  // the root the kept files were found in
  std::unordered_map<std::string, Entry> kept_;  // by decoded path
};

}  // namespace corvane::host
