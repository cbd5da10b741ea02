#include "host/web_static.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "host/host_pages.h"
#include "host/static_files.h"

namespace corvane::host {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kKeptFileBytes = 64 * 1024;
constexpr size_t kKeptFiles = 256;
constexpr auto kKeptFor = std::chrono::seconds(1);

// A decoded path for a Location header: each segment percent-encoded.
std::string EncodePath(const std::string& path) {
  std::string out;
  std::string segment;
  for (char c : path) {
    if (c == '/') {
      out += PercentEncode(segment) + "/";
      segment.clear();
    } else {
      segment.push_back(c);
    }
  }
  return out + PercentEncode(segment);
}

// The bytes of a small open file; closes it.
std::optional<std::string> ReadWholeFile(int fd) {
  std::string text;
  char chunk[16384];
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

bool Unchanged(const struct stat& now, const struct stat& then) {
  return now.st_ino == then.st_ino && now.st_dev == then.st_dev && now.st_size == then.st_size &&
         now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

}  // namespace

Response StaticFiles::Answer(const std::filesystem::path& root, const Request& req, const std::string& path) {
  const unsigned version = req.version();
  const auto now = Clock::now();
  auto kept = kept_.find(path);
  if (kept != kept_.end()) {
    struct stat st {};
    const Kept& k = kept->second;
    if (k.until > now && ::stat(k.file.c_str(), &st) == 0 && Unchanged(st, k.stamp)) {
      Response res{http::status::ok, version};
      res.set(http::field::cache_control, "no-cache");
      res.set(http::field::content_type, k.content_type);
      res.body() = k.body;
      return res;
    }
    kept_.erase(kept);
  }
  StaticLookup found = LookUpStaticFile(root, path);
  if (found.status == 404 && path == "/") {
    PageReply home = HomePage();
    Response res{http::status::ok, version};
    res.set(http::field::content_type, home.content_type);
    res.body() = std::move(home.body);
    return res;
  }
  switch (found.status) {
    case 200:
      break;
    case 301: {
      std::string_view query = RawQuery(req.target());
      Response res{http::status::moved_permanently, version};
      res.set(http::field::location, EncodePath(found.location) + (query.empty() ? "" : "?" + std::string(query)));
      return res;
    }
    case 400:
    case 403:
      return PlainStatus(version, found.status);
    default:
      return PlainStatus(version, 404);
  }
  Response res{http::status::ok, version};
  res.set(http::field::cache_control, "no-cache");
  std::string type = ContentTypeFor(found.file);
  res.set(http::field::content_type, type);
  int fd = ::open(found.file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat stamp {};
  if (fd < 0) return PlainStatus(version, 404);
  if (::fstat(fd, &stamp) != 0) {
    ::close(fd);
    return PlainStatus(version, 404);
  }
  // A large file is sent from the disk as the client takes it.
  if (static_cast<size_t>(stamp.st_size) > kKeptFileBytes) {
    res.body() = std::make_shared<const FileText>(fd, static_cast<std::uint64_t>(stamp.st_size));
    return res;
  }
  auto body = ReadWholeFile(fd);
  if (!body) return PlainStatus(version, 404);
  if (kept_.size() >= kKeptFiles) kept_.clear();
  auto shared = std::make_shared<const std::string>(std::move(*body));
  kept_[path] = Kept{shared, type, found.file, stamp, now + kKeptFor};
  res.body() = std::move(shared);
  return res;
}

}  // namespace corvane::host
