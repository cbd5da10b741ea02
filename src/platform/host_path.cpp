#include "platform/host_path.h"

#include <vector>

#include "automation/object.h"

namespace corvane::platform {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool Exists(Platform& p, const std::string& path, bool must_be_folder) {
  return p.FolderExists(path) || (!must_be_folder && p.FileExists(path));
}

}  // namespace

std::string LocalPath(std::string_view host_path, Platform& platform) {
  std::string path(host_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || Exists(platform, path, false)) return path;

  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.emplace_back(path, start, end - start);
    start = end + 1;
  }
  std::string out = path.front() == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    std::string exact = Join(out, part);
    if (part == "." || part == ".." || Exists(platform, exact, !last)) {
      out = std::move(exact);
      continue;
    }
    std::string best;
    for (const std::string& name : platform.ListFolder(out.empty() ? "." : out)) {
      if (!automation::EqualsNoCase(name, part) || (!best.empty() && name >= best)) continue;
      if (Exists(platform, Join(out, name), !last)) best = name;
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

}  // namespace corvane::platform
