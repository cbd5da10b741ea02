/*
 * Turns a path with backslashes into a local one, trying the path as written, then a remembered
 * result, then a walk that lists folders. Results are kept in one map for the process, guarded by
 * a mutex that is let go while files are looked at. An entry carries the folder stamps it rests
 * on; when one no longer matches, the entry is dropped and the walk works the path out again.
 */
#include "platform/host_path.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/object.h"
#include "platform/site_files.h"

namespace corvane::platform {

namespace {

constexpr size_t kMaxRemembered = 512;

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Something that is neither file nor folder, such as a device, counts as not there. Components
// before the last must be folders, or nothing could lie below them.
bool Exists(const FileStamp& s, bool must_be_folder) {
  return s.kind == FileStamp::kFolder || (!must_be_folder && s.kind == FileStamp::kFile);
}

struct Listed {
  std::string folder;
  FileStamp stamp;
};

struct Remembered {
  std::string result;
  bool found = false;  // whether the result was there
  std::vector<Listed> listed;
};

struct Memory {
  std::mutex mu;
  uint64_t generation = 0;
  std::unordered_map<std::string, Remembered> paths;
};

Memory& TheMemory() {
  static Memory memory;
  return memory;
}

// The walk through the folders, one component at a time. `listed` gets each
// folder whose names were matched; `settled` stays true while every one of
// them may be trusted to show later changes.
std::string Walk(const std::string& path, Platform& platform, std::vector<Listed>& listed, bool& settled) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.emplace_back(path, start, end - start);
    start = end + 1;
  }
  // Reads the first character, so the path must not be empty; ResolveHostPath answers an empty one
  // itself. Doubled and trailing slashes are gone by now: "/a//b/" ends as "/a/b".
  std::string out = path.front() == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    std::string exact = Join(out, part);
    if (part == "." || part == ".." || Exists(LookAt(exact, platform), !last)) {
      out = std::move(exact);
      continue;
    }
    const std::string folder = out.empty() ? "." : out;
    // Clock and stamp are taken before the names are read, so a change during the listing is
    // compared with the earlier stamp and not hidden by a later one.
    const int64_t listed_at = platform.FileClock();
    const FileStamp folder_stamp = LookAt(folder, platform);
    settled = settled && Settled(folder_stamp, listed_at);
    listed.push_back({folder, folder_stamp});
    std::string best;
    for (const std::string& name : platform.ListFolder(folder)) {
      // For "HEAD.HTM" with "head.htm" and "Head.htm" in the folder, "Head.htm" wins, as "H" sorts
      // before "h". Names that could not win are passed over without a look.
      if (!automation::EqualsNoCase(name, part) || (!best.empty() && name >= best)) continue;
      if (Exists(LookAt(Join(out, name), platform), !last)) best = name;
    }
    if (best.empty()) {
      // Nothing matches: the rest stays as written.
      for (size_t j = i; j < parts.size(); ++j) out = Join(out, parts[j]);
      return out;
    }
    out = Join(out, best);
  }
  return out;
}

}  // namespace

ResolvedPath ResolveHostPath(std::string_view host_path, Platform& platform) {
  std::string path(host_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) return {path, FileStamp{}};
  FileStamp exact = LookAt(path, platform);
  if (Exists(exact, false)) return {std::move(path), exact};

  Memory& memory = TheMemory();
  const uint64_t generation = PlatformGeneration();
  {
    std::unique_lock lock(memory.mu);
    if (memory.generation != generation) {
      memory.paths.clear();
      memory.generation = generation;
    }
    auto it = memory.paths.find(path);
    if (it != memory.paths.end()) {
      // A copy, since another thread may erase the entry while the folders are looked at without
      // the lock.
      Remembered r = it->second;
      lock.unlock();
      bool same = true;
      for (const Listed& l : r.listed) {
        if (!(LookAt(l.folder, platform) == l.stamp)) {
          same = false;
          break;
        }
      }
      if (same) {
        FileStamp stamp = r.result == path ? exact : LookAt(r.result, platform);
        if (Exists(stamp, false) == r.found) return {std::move(r.result), stamp};
      }
      lock.lock();
      // After a platform change the map belongs to the newer generation, so it is left alone.
      if (memory.generation == generation) memory.paths.erase(path);
    }
  }

  std::vector<Listed> listed;
  bool settled = true;
  std::string result = Walk(path, platform, listed, settled);
  FileStamp stamp = result == path ? exact : LookAt(result, platform);
  // With no folder listed, the entry would have no stamp to be checked by.
  if (settled && !listed.empty()) {
    std::lock_guard lock(memory.mu);
    if (memory.generation == generation) {
      if (memory.paths.size() >= kMaxRemembered) memory.paths.clear();
      memory.paths[path] = Remembered{result, Exists(stamp, false), std::move(listed)};
    }
  }
  return {std::move(result), stamp};
}

std::string LocalPath(std::string_view host_path, Platform& platform) {
  return ResolveHostPath(host_path, platform).path;
}

}  // namespace corvane::platform
