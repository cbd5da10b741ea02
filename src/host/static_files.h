// Static files of the web root: mapping a request path to a file that is
// guaranteed to lie inside the root, and the content type of a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::host {

struct StaticLookup {
  // 200: `file` is a regular file inside the root. 301: `location` is the
  // directory's path with a trailing "/". 400: malformed path. 403: a path
  // that tries to leave the root or names a hidden entry. 404: nothing there.
  int status = 404;
  std::filesystem::path file;
  std::string location;
  // For 200: no link was followed on the way to `file`, so every entry that
  // decided it lies in `file`'s folder or a folder above it up to the
  // canonical root.
  bool direct = false;
};

// `path` is the decoded request path ("/Corvane/led-red.gif"). Backslashes
// count as separators, as on the platform's web server, and names match
// without regard to case when no entry has the exact name. A directory
// answers its index.html. Segments "." and ".." and names starting with a
// dot are refused, so are names with ":" and control characters; whatever
// the path, the file's canonical path (links resolved) must stay inside the
// canonical root.
StaticLookup LookUpStaticFile(const std::filesystem::path& root, std::string_view path);

// "text/html; charset=utf-8" for .html, "image/gif" for .gif, and so on;
// "application/octet-stream" for names it does not know.
std::string ContentTypeFor(const std::filesystem::path& file);

// Whether `inner` is `root` or lies beneath it (both canonical).
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& inner);

}  // namespace corvane::host
