#include "host/web_static.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "host/host_pages.h"
#include "host/static_files.h"
#include "platform/platform.h"

namespace corvane::host {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kKeptFileBytes = 64 * 1024;
constexpr size_t kKeptFiles = 256;
// How often a kept file is looked at all the same.
constexpr auto kLookEvery = std::chrono::seconds(1);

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

bool SameVersion(const struct stat& now, const struct stat& then) {
  return now.st_ino == then.st_ino && now.st_dev == then.st_dev && now.st_size == then.st_size &&
         now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec &&
         now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

bool LooksUnchanged(const std::filesystem::path& file, const struct stat& stamp) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && SameVersion(st, stamp);
}

// The folders whose entries decided the way from `root` to `file` (both
// canonical, reached without a link): the root and each folder below it
// that holds `file`.
std::vector<std::string> FoldersOnTheWay(const std::filesystem::path& root, const std::filesystem::path& file) {
  std::vector<std::string> folders;
  for (std::filesystem::path folder = file.parent_path();; folder = folder.parent_path()) {
    folders.push_back(folder.string());
    if (folder == root || !folder.has_relative_path()) break;
  }
  return folders;
}

}  // namespace

StaticFiles::Entry* StaticFiles::Unchanged(const std::string& path) {
  auto kept = kept_.find(path);
  if (kept == kept_.end()) return nullptr;
  Entry& k = kept->second;
  const auto now = Clock::now();
  bool same;
  if (k.folders.empty()) {
    // Reached through a link: looked at each time, and found again after a
    // while (the link may point elsewhere by then).
    same = now - k.looked < kLookEvery && LooksUnchanged(k.file, k.stamp);
  } else {
    same = platform::Current().SameFolderGenerations(k.folders, k.generations);
    if (same && now - k.looked >= kLookEvery) {
      same = LooksUnchanged(k.file, k.stamp);
      k.looked = now;
    }
  }
  if (same) return &k;
  kept_.erase(kept);
  return nullptr;
}

std::optional<StaticFiles::Prepared> StaticFiles::KeptAnswer(const std::string& path) {
  Entry* k = Unchanged(path);
  if (!k) return std::nullopt;
  return Prepared{k->head, k->body};
}

Response StaticFiles::Answer(const std::filesystem::path& root, const Request& req, const std::string& path) {
  const unsigned version = req.version();
  if (root.native() != root_) {
    kept_.clear();
    root_ = root.native();
  }
  if (const Entry* k = Unchanged(path)) {
    Response res{http::status::ok, version};
    res.set(http::field::cache_control, "no-cache");
    res.set(http::field::content_type, k->content_type);
    res.body() = k->body;
    return res;
  }
  StaticLookup found = LookUpStaticFile(root, path);
  // The watches of the folders on the way start before the file is read, so
  // a change after the read is told; a change in between shows in a second
  // look-up.
  std::vector<std::string> folders;
  std::vector<std::optional<std::uint64_t>> generations;
  if (found.status == 200 && found.direct) {
    std::error_code ec;
    folders = FoldersOnTheWay(std::filesystem::canonical(root, ec), found.file);
    generations = platform::Current().FolderGenerations(folders);
    const bool watched = !ec && std::all_of(generations.begin(), generations.end(), [](const auto& g) { return g.has_value(); });
    StaticLookup again = LookUpStaticFile(root, path);
    if (!watched || again.status != 200 || again.file != found.file || !again.direct) {
      folders.clear();
      generations.clear();
    }
  }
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
  res.body() = shared;
  Entry& k = kept_[path];
  k = Entry{shared, type, found.file, stamp, std::move(folders), std::move(generations), Clock::now(), {}};
  // The head the connection writes for this answer to a kept-alive HTTP/1.1
  // request, made as it makes it.
  Response kept_alive{http::status::ok, 11};
  kept_alive.set(http::field::cache_control, "no-cache");
  kept_alive.set(http::field::content_type, type);
  kept_alive.keep_alive(true);
  if (!AppendAnswerHead(kept_alive, shared->size(), k.head)) kept_.erase(path);
  return res;
}

}  // namespace corvane::host
