#include "host/static_files.h"

#include <system_error>
#include <vector>

#include "automation/object.h"

namespace corvane::host {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitSegments(std::string_view path) {
  std::vector<std::string> segments;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) segments.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) segments.push_back(std::move(current));
  return segments;
}

bool AcceptableSegment(const std::string& s) {
  if (s.empty() || s.front() == '.') return false;  // ".", "..", hidden entries
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f || c == ':') return false;
  return true;
}

// The entry of `dir` called `name`, or one whose name differs only in letter
// case; empty when there is none.
fs::path FindEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir / name;
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (automation::EqualsNoCase(it->path().filename().string(), name)) return it->path();
  }
  return {};
}

}  // namespace

bool IsInside(const fs::path& root, const fs::path& inner) {
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (i == inner.end() || *r != *i) return false;
  }
  return true;
}

StaticLookup LookUpStaticFile(const fs::path& root, std::string_view path) {
  StaticLookup result;
  if (path.empty() || (path.front() != '/' && path.front() != '\\')) {
    result.status = 400;
    return result;
  }
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) {
      result.status = 400;
      return result;
    }
  }
  std::vector<std::string> segments = SplitSegments(path);
  for (const auto& s : segments) {
    if (!AcceptableSegment(s)) {
      result.status = 403;
      return result;
    }
  }

  std::error_code ec;
  fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return result;  // no web root: nothing to serve

  fs::path candidate = canonical_root;
  for (const auto& s : segments) {
    fs::path next = FindEntry(candidate, s);
    if (next.empty()) return result;
    candidate = next;
  }
  fs::path real = fs::canonical(candidate, ec);
  if (ec) return result;  // a dangling link
  bool direct = real == candidate;
  if (!IsInside(canonical_root, real)) {
    result.status = 403;
    return result;
  }
  if (fs::is_directory(real, ec)) {
    char last = path.back();
    if (last != '/' && last != '\\') {
      result.status = 301;
      result.location = std::string(path) + "/";
      return result;
    }
    fs::path index = FindEntry(real, "index.html");
    if (index.empty()) return result;
    real = fs::canonical(index, ec);
    if (ec) return result;
    direct = direct && real == index;
    if (!IsInside(canonical_root, real)) {
      result.status = 403;
      return result;
    }
  }
  if (!fs::is_regular_file(real, ec)) return result;
  result.status = 200;
  result.file = real;
  result.direct = direct;
  return result;
}

std::string ContentTypeFor(const fs::path& file) {
  static const struct {
    const char* ext;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".gif", "image/gif"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".xml", "application/xml"},
      {".webp", "image/webp"},
  };
  std::string ext = automation::Lower(file.extension().string());
  for (const auto& t : kTypes)
    if (ext == t.ext) return t.type;
  return "application/octet-stream";
}

}  // namespace corvane::host
