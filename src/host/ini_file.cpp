#include "host/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "automation/object.h"
#include "platform/platform.h"

namespace corvane::host {

namespace fs = std::filesystem;
using automation::EqualsNoCase;

namespace {

std::string_view Trim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// A line without the byte order mark that may open the file.
std::string_view Content(std::string_view line, bool first) {
  if (first && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  return line;
}

std::optional<std::string_view> SectionName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

bool IsComment(std::string_view t) { return !t.empty() && (t.front() == ';' || t.front() == '#'); }

// The key of an entry line, or nothing for other lines.
std::optional<std::string_view> KeyOf(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || IsComment(t) || t.front() == '[') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(0, eq));
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Blanks around the name, or a byte order mark before it (which reading drops
// from the first line).
bool HasOuterBlank(std::string_view s) { return Trim(s).size() != s.size() || s.substr(0, 3) == "\xEF\xBB\xBF"; }

// A section or key name that Set writes must read back as that name: one that
// would end its header early, start a comment or a header, hold "=" or be
// trimmed on reading is refused.
void CheckNames(std::string_view section, std::string_view key) {
  if (HasLineBreak(section) || HasOuterBlank(section) || section.find(']') != std::string_view::npos)
    throw std::invalid_argument("not a section name: \"" + std::string(section) + "\"");
  if (HasLineBreak(key) || HasOuterBlank(key) || key.find('=') != std::string_view::npos ||
      (!key.empty() && (IsComment(key) || key.front() == '[')))
    throw std::invalid_argument("not a key name: \"" + std::string(key) + "\"");
}

std::string OneLine(std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  return v;
}

std::function<bool(std::string_view)>& FaultHook() {
  static std::function<bool(std::string_view)> hook;
  return hook;
}

std::function<int(const fs::path&)>& ReadFaultHook() {
  static std::function<int(const fs::path&)> hook;
  return hook;
}

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The name of a temporary file of WriteFileAtomically: ".NAME.tmp-XXXXXX".
bool IsTemporaryName(const std::string& name) {
  constexpr std::string_view kMark = ".tmp-";
  constexpr size_t kRandom = 6;
  if (name.size() < 1 + 1 + kMark.size() + kRandom || name.front() != '.') return false;
  size_t mark = name.size() - kRandom - kMark.size();
  if (std::string_view(name).substr(mark, kMark.size()) != kMark) return false;
  for (size_t i = mark + kMark.size(); i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

void CheckStage(std::string_view stage, int simulated_errno) {
  auto& hook = FaultHook();
  if (hook && hook(stage)) {
    throw std::system_error(simulated_errno, std::generic_category(), "simulated failure at " + std::string(stage));
  }
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  if (text.empty()) return doc;
  doc.final_eol_ = text.back() == '\n';
  size_t first_nl = text.find('\n');
  if (first_nl != std::string_view::npos && first_nl > 0 && text[first_nl - 1] == '\r') doc.eol_ = "\r\n";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // In a file of CR LF lines the CR is part of the line end; in any other
    // file (and on a last line without a line feed) it stays in the line, so
    // that the text is written back as it was.
    if (doc.eol_ == "\r\n" && nl != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    doc.lines_.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return doc;
}

std::optional<std::pair<size_t, size_t>> IniDocument::FindSection(std::string_view section) const {
  std::optional<size_t> begin;
  // Lines before the first header belong to a section without a name.
  if (section.empty()) begin = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = SectionName(Content(lines_[i], i == 0));
    if (!name) continue;
    if (begin) return std::make_pair(*begin, i);
    if (EqualsNoCase(*name, section)) begin = i;
  }
  if (begin) return std::make_pair(*begin, lines_.size());
  return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  auto range = FindSection(section);
  if (!range) return std::nullopt;
  for (size_t i = range->first; i < range->second; ++i) {
    std::string_view line = Content(lines_[i], i == 0);
    auto k = KeyOf(line);
    if (k && EqualsNoCase(*k, key)) return std::string(Trim(line.substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckNames(section, key);
  const std::string v = OneLine(value);
  const std::string entry = OneLine(key) + "=" + v;
  auto range = FindSection(section);
  if (!range) {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + OneLine(section) + "]");
    lines_.push_back(entry);
    final_eol_ = true;
    return;
  }
  for (size_t i = range->first; i < range->second; ++i) {
    std::string& line = lines_[i];
    auto k = KeyOf(Content(line, i == 0));
    if (!k || !EqualsNoCase(*k, key)) continue;
    size_t eq = line.find('=');
    size_t value_start = eq + 1;
    while (value_start < line.size() && (line[value_start] == ' ' || line[value_start] == '\t')) ++value_start;
    line = line.substr(0, value_start) + v;
    return;
  }
  // A new key goes after the section's last line that is not blank.
  size_t at = range->first;
  for (size_t i = range->first; i < range->second; ++i)
    if (!Trim(lines_[i]).empty()) at = i + 1;
  if (at == lines_.size()) final_eol_ = true;
  // A key added before the first line (to the lines before the first header)
  // takes over the byte order mark, which only opens the file.
  std::string added = entry;
  if (at == 0 && !lines_.empty() && lines_[0].rfind("\xEF\xBB\xBF", 0) == 0) {
    added = lines_[0].substr(0, 3) + added;
    lines_[0].erase(0, 3);
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added);
}

std::string IniDocument::Text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i + 1 < lines_.size() || final_eol_) out += eol_;
  }
  return out;
}

void SetAtomicWriteFaultForTesting(std::function<bool(std::string_view stage)> fail) { FaultHook() = std::move(fail); }

void SetIniReadFaultForTesting(std::function<int(const fs::path& file)> fail) { ReadFaultHook() = std::move(fail); }

std::vector<std::string> RemoveLeftoverTemporaryFiles(const fs::path& folder) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code sec;
    if (!IsTemporaryName(name) || !fs::is_regular_file(it->symlink_status(sec))) continue;
    if (fs::remove(it->path(), sec)) removed.push_back(name);
  }
  return removed;
}

void WriteFileAtomically(const fs::path& file, std::string_view text) {
  platform::Platform& system = platform::Current();
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmp = (dir / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
  int fd = -1;
  bool created = false;
  // Cleaning up is the catch block's work below.
  auto fail = [&](int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what + " " + file.string());
  };
  try {
    CheckStage("open", EACCES);
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists && ((st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0)) {
      Throw(EACCES, "the file is read-only, not replacing " + file.string());
    }
    fd = system.CreateTemporaryFile(tmp);
    if (fd < 0) {
      int e = errno;
      throw std::system_error(e, std::generic_category(), "cannot create a temporary file for " + file.string());
    }
    created = true;
    mode_t mode = exists ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) fail(errno, "cannot set the mode of the new");
    CheckStage("write", ENOSPC);
    if (int e = platform::WriteAll(fd, text); e != 0) fail(e, "cannot write");
    CheckStage("sync", EIO);
    if (system.SyncFile(fd) != 0) fail(errno, "cannot flush");
    // A close that fails may have lost what the sync did not report.
    if (system.CloseFile(std::exchange(fd, -1)) != 0) fail(errno, "cannot close");
    CheckStage("rename", EACCES);
    if (system.RenameFile(tmp, file.string()) != 0) fail(errno, "cannot replace");
    created = false;
  } catch (const std::system_error&) {
    if (fd >= 0) system.CloseFile(fd);
    if (created) system.RemoveFile(tmp);
    throw;
  }
  // The rename itself reaches the disk with the folder. The new file is in
  // place whatever this answers, so a failure here is no failed save.
  system.SyncFolder(dir.string());
}

IniStore::IniStore(fs::path folder, std::function<void(const std::string&)> log)
    : folder_(std::move(folder)), log_(std::move(log)) {}

fs::path IniStore::Resolve(std::string_view file_name) const {
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    throw std::invalid_argument("not a plain file name: " + std::string(file_name));
  }
  fs::path exact = folder_ / std::string(file_name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsNoCase(it->path().filename().string(), file_name)) return it->path();
  }
  return exact;
}

IniDocument IniStore::LoadLocked(const fs::path& file) {
  try {
    IniDocument doc = ReadLocked(file);
    if (unreadable_.erase(file) > 0 && log_) log_("The settings file " + file.string() + " can be read again");
    return doc;
  } catch (const std::system_error& e) {
    cache_.erase(file);
    if (unreadable_.insert(file).second && log_) {
      log_("Cannot read " + file.string() + ": " + e.code().message() +
           "; its settings are not used and saves to it are refused until it can be read");
    }
    throw;
  }
}

IniDocument IniStore::ReadLocked(const fs::path& file) {
  const std::string what = "cannot read " + file.string();
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    int e = errno;
    // Only a file that is not there is an empty document.
    if (e != ENOENT) Throw(e, what);
    cache_.erase(file);
    return {};
  }
  if (S_ISDIR(st.st_mode)) Throw(EISDIR, what);
  if (!S_ISREG(st.st_mode)) Throw(EINVAL, what + ", which is no regular file");
  if (auto& hook = ReadFaultHook(); hook) {
    if (int e = hook(file); e != 0) Throw(e, what);
  }
  Stamp stamp{Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim), static_cast<uintmax_t>(st.st_size),
              static_cast<uintmax_t>(st.st_ino)};
  auto it = cache_.find(file);
  if (it != cache_.end() && it->second.stamp == stamp) return it->second.doc;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Throw(errno, what);
  std::string text;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      Throw(e, what);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  IniDocument doc = IniDocument::Parse(text);
  cache_[file] = Cached{stamp, doc};
  return doc;
}

IniStore::Look IniStore::HoldLook() {
  std::lock_guard lock(mu_);
  if (looks_held_++ == 0) {
    ++look_;
    resolved_.clear();
  }
  return Look(this);
}

IniStore::Look::~Look() {
  if (!store_) return;
  std::lock_guard lock(store_->mu_);
  --store_->looks_held_;
}

std::optional<std::string> IniStore::Get(std::string_view file_name, std::string_view section, std::string_view key) {
  std::unique_lock lock(mu_);
  if (looks_held_ > 0) {
    auto name = resolved_.find(file_name);
    if (name != resolved_.end()) {
      auto it = cache_.find(name->second);
      if (it != cache_.end() && it->second.look == look_) return it->second.doc.Get(section, key);
    }
  }
  lock.unlock();
  fs::path file = Resolve(file_name);
  lock.lock();
  if (looks_held_ > 0) {
    auto it = cache_.find(file);
    if (it == cache_.end() || it->second.look != look_) {
      LoadLocked(file);
      it = cache_.find(file);
    }
    if (it == cache_.end()) return std::nullopt;  // no such file
    it->second.look = look_;
    resolved_.insert_or_assign(std::string(file_name), file);
    return it->second.doc.Get(section, key);
  }
  return LoadLocked(file).Get(section, key);
}

void IniStore::Set(std::string_view file_name, std::string_view section, std::string_view key,
                   std::string_view value) {
  fs::path file = Resolve(file_name);
  std::lock_guard lock(mu_);
  IniDocument doc = LoadLocked(file);
  doc.Set(section, key, value);
  std::string text = doc.Text();
  fs::create_directories(folder_);
  // A linked settings file stays linked: its target is replaced.
  std::error_code link_ec;
  fs::path target = fs::is_symlink(file, link_ec) ? fs::canonical(file) : file;
  WriteFileAtomically(target, text);
  // The next read sees the new stamp and reads the file again: what is
  // served is always what the disk holds.
  cache_.erase(file);
}

}  // namespace corvane::host
