#include "platform/site_files.h"

#include <mutex>
#include <unordered_map>

#include "platform/text_decode.h"

namespace corvane::platform {

namespace {

constexpr int64_t kSettleNs = 2'000'000'000;
// Bounds of what is kept: site files are small pieces of markup.
constexpr size_t kMaxTextBytes = 256 * 1024;
constexpr size_t kMaxKeptBytes = 4 * 1024 * 1024;
constexpr size_t kMaxKeptTexts = 256;

struct Memo {
  int depth = 0;
  Platform* platform = nullptr;
  uint64_t generation = 0;
  std::unordered_map<std::string, FileStamp> stamps;
};
thread_local Memo t_memo;

struct KeptText {
  FileStamp stamp;
  int64_t read_at = 0;
  std::string text;
};

struct Texts {
  std::mutex mu;
  uint64_t generation = 0;
  size_t bytes = 0;
  std::unordered_map<std::string, KeptText> kept;

  // With `mu` held.
  void Clear() {
    kept.clear();
    bytes = 0;
  }
  void Forget(const std::string& path) {
    auto it = kept.find(path);
    if (it == kept.end()) return;
    bytes -= it->second.text.size();
    kept.erase(it);
  }
};

Texts& TheTexts() {
  static Texts texts;
  return texts;
}

}  // namespace

FileLook::FileLook() { ++t_memo.depth; }

FileLook::~FileLook() {
  if (--t_memo.depth == 0) {
    t_memo.stamps.clear();
    t_memo.platform = nullptr;
  }
}

FileStamp LookAt(const std::string& local_path, Platform& platform) {
  Memo& m = t_memo;
  if (m.depth == 0) return platform.Stat(local_path);
  const uint64_t generation = PlatformGeneration();
  if (m.platform != &platform || m.generation != generation) {
    m.stamps.clear();
    m.platform = &platform;
    m.generation = generation;
  }
  auto [it, fresh] = m.stamps.try_emplace(local_path);
  if (fresh) {
    try {
      it->second = platform.Stat(local_path);
    } catch (...) {
      m.stamps.erase(it);
      throw;
    }
  }
  return it->second;
}

bool Settled(const FileStamp& stamp, int64_t taken_ns) {
  // Every change (of the contents, of the entry, of its dates) sets the
  // change time to the system's clock, so a change time well before the
  // look means that any later change shows another one. The modification
  // date proves nothing: anybody may set it to any moment.
  return stamp.marked && stamp.ctime_ns <= taken_ns - kSettleNs;
}

std::string ReadText(const std::string& local_path, const FileStamp& stamp, Platform& platform) {
  if (!stamp.marked) return DecodeText(platform.ReadAllText(local_path));
  Texts& t = TheTexts();
  const uint64_t generation = PlatformGeneration();
  {
    std::lock_guard lock(t.mu);
    if (t.generation != generation) {
      t.Clear();
      t.generation = generation;
    }
    auto it = t.kept.find(local_path);
    if (it != t.kept.end() && it->second.stamp == stamp && Settled(stamp, it->second.read_at))
      return it->second.text;
  }
  // Read outside the lock; the stamp was taken before the read, so a file
  // that changes meanwhile shows other marks next time and is read again.
  const int64_t read_at = platform.FileClock();
  std::string text;
  try {
    text = DecodeText(platform.ReadAllText(local_path));
  } catch (...) {
    std::lock_guard lock(t.mu);
    if (t.generation == generation) t.Forget(local_path);
    throw;
  }
  std::lock_guard lock(t.mu);
  if (t.generation != generation) return text;
  t.Forget(local_path);
  if (text.size() <= kMaxTextBytes) {
    if (t.kept.size() >= kMaxKeptTexts || t.bytes + text.size() > kMaxKeptBytes) t.Clear();
    t.bytes += text.size();
    t.kept.emplace(local_path, KeptText{stamp, read_at, text});
  }
  return text;
}

void ForgetFileTexts() {
  Texts& t = TheTexts();
  std::lock_guard lock(t.mu);
  t.Clear();
}

}  // namespace corvane::platform
