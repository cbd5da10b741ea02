#include "host/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "automation/object.h"
#include "automation/trim.h"
#include "platform/platform.h"
#include "platform/site_files.h"

namespace corvane::host {

namespace fs = std::filesystem;
using automation::EqualsNoCase;
using automation::Trim;
using automation::kLineBlanks;

namespace {

// A line without the byte order mark that may open the file.
std::string_view Content(std::string_view line, bool first) {
  if (first && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  return line;
}

std::optional<std::string_view> SectionName(std::string_view line) {
  std::string_view t = Trim(line, kLineBlanks);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1), kLineBlanks);
}

bool IsComment(std::string_view t) { return !t.empty() && (t.front() == ';' || t.front() == '#'); }

// The key of an entry line, or nothing for other lines.
std::optional<std::string_view> KeyOf(std::string_view line) {
  std::string_view t = Trim(line, kLineBlanks);
  if (t.empty() || IsComment(t) || t.front() == '[') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(0, eq), kLineBlanks);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Blanks around the name, or a byte order mark before it (which reading drops
// from the first line).
bool HasOuterBlank(std::string_view s) { return Trim(s, kLineBlanks).size() != s.size() || s.substr(0, 3) == "\xEF\xBB\xBF"; }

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

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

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
  doc.Index();
  return doc;
}

namespace {

// Names match as EqualsNoCase matches them in the "C" locale the process
// runs in: ASCII letters without regard to case, every other byte as it is.
unsigned char FoldAscii(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

size_t IniDocument::NoCaseHash::operator()(std::string_view s) const {
  // FNV-1a over the folded bytes.
  size_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= FoldAscii(c);
    h *= 1099511628211ull;
  }
  return h;
}

bool IniDocument::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

void IniDocument::Index() {
  sections_.clear();
  // Lines before the first header belong to a section without a name, which
  // a header "[]" later on does not take over.
  Section* open = &sections_.try_emplace(std::string()).first->second;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view line = Content(lines_[i], i == 0);
    if (auto name = SectionName(line)) {
      if (open) open->end = i;
      // Only the first section of a name counts; the lines of a later one
      // belong to none.
      auto [it, fresh] = sections_.try_emplace(std::string(*name));
      open = fresh ? &it->second : nullptr;
      if (open) open->begin = i;
      continue;
    }
    if (!open) continue;
    if (auto k = KeyOf(line)) open->keys.try_emplace(std::string(*k), i);
  }
  if (open) open->end = lines_.size();
}

std::optional<std::pair<size_t, size_t>> IniDocument::FindSection(std::string_view section) const {
  auto it = sections_.find(section);
  if (it == sections_.end()) return std::nullopt;
  return std::make_pair(it->second.begin, it->second.end);
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return std::nullopt;
  auto k = s->second.keys.find(key);
  if (k == s->second.keys.end()) return std::nullopt;
  std::string_view line = lines_[k->second];
  return std::string(Trim(line.substr(line.find('=') + 1), kLineBlanks));
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckNames(section, key);
  ChangeLines(section, key, value);
  Index();
}

void IniDocument::ChangeLines(std::string_view section, std::string_view key, std::string_view value) {
  const std::string v = OneLine(value);
  const std::string entry = OneLine(key) + "=" + v;
  auto range = FindSection(section);
  if (!range) {
    if (!lines_.empty() && !Trim(lines_.back(), kLineBlanks).empty()) lines_.emplace_back();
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
    if (!Trim(lines_[i], kLineBlanks).empty()) at = i + 1;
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

void WriteFileAtomically(const fs::path& file, std::string_view text, Flush flush) {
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
    if (int e = platform::WriteAll(fd, text); e != 0) fail(e, "cannot write");
    if (flush == Flush::kYes && system.SyncFile(fd) != 0) fail(errno, "cannot flush");
    // A close that fails may have lost what the sync did not report.
    if (system.CloseFile(std::exchange(fd, -1)) != 0) fail(errno, "cannot close");
    if (system.RenameFile(tmp, file.string()) != 0) fail(errno, "cannot replace");
    created = false;
  } catch (const std::system_error&) {
    if (fd >= 0) system.CloseFile(fd);
    if (created) system.RemoveFile(tmp);
    throw;
  }
  // The rename itself reaches the disk with the folder. The new file is in
  // place whatever this answers, so a failure here is no failed save.
  if (flush == Flush::kYes) system.SyncFolder(dir.string());
}

IniStore::IniStore(fs::path folder, std::function<void(const std::string&)> log)
    : folder_(std::move(folder)), folder_text_(folder_.string()), log_(std::move(log)) {}

namespace {

void CheckPlainName(std::string_view file_name) {
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    throw std::invalid_argument("not a plain file name: " + std::string(file_name));
  }
}

// One look at `file` through the platform, and the system's reason when it
// found nothing for another reason than a missing entry (the platform's look
// tells none: a path it cannot look at is not there).
platform::FileStamp LookAtFile(const fs::path& file, int& error) {
  platform::FileStamp stamp = platform::Current().Stat(file.string());
  error = 0;
  struct stat st {};
  if (stamp.kind == platform::FileStamp::kMissing && ::stat(file.c_str(), &st) != 0 && errno != ENOENT) error = errno;
  return stamp;
}

}  // namespace

IniStore::Found IniStore::Find(std::string_view file_name) const {
  CheckPlainName(file_name);
  Found found;
  found.file = folder_ / std::string(file_name);
  found.stamp = LookAtFile(found.file, found.error);
  if (found.stamp.kind != platform::FileStamp::kMissing || found.error != 0) return found;
  if (auto name = NameInFolder(file_name)) {
    found.file = folder_ / *name;
    found.stamp = LookAtFile(found.file, found.error);
  }
  return found;
}

std::optional<std::string> IniStore::NameInFolder(std::string_view file_name) const {
  platform::Platform& platform = platform::Current();
  const platform::FileStamp stamp = platform.Stat(folder_.string());
  std::lock_guard lock(listing_mu_);
  Listing& l = listing_;
  if (!(l.platform == &platform && stamp.marked && l.stamp == stamp && platform::Settled(stamp, l.listed_at))) {
    // The look came before the listing: a folder that changes meanwhile
    // shows other marks at the next look and is listed again.
    l.platform = &platform;
    l.stamp = stamp;
    l.listed_at = platform.FileClock();
    l.names = platform.ListFolder(folder_.string());
  }
  for (const std::string& name : l.names) {
    if (EqualsNoCase(name, file_name)) return name;
  }
  return std::nullopt;
}

std::optional<uint64_t> IniStore::ChangeCount() const {
  return platform::Current().FolderGeneration(folder_text_);
}

fs::path IniStore::Resolve(std::string_view file_name) const { return Find(file_name).file; }

IniStore::Cached& IniStore::LoadLocked(const Found& found) {
  try {
    Cached& c = ReadLocked(found);
    if (unreadable_.erase(found.file) > 0 && log_)
      log_("The settings file " + found.file.string() + " can be read again");
    return c;
  } catch (const std::system_error& e) {
    ForgetLocked(found.file.string());
    if (unreadable_.insert(found.file).second && log_) {
      log_("Cannot read " + found.file.string() + ": " + e.code().message() +
           "; its settings are not used and saves to it are refused until it can be read");
    }
    throw;
  }
}

IniStore::Cached& IniStore::KeepLocked(const std::string& file) {
  // Bounds what names never seen before can make the store keep.
  constexpr size_t kMaxKeptFiles = 256;
  auto it = cache_.find(file);
  if (it != cache_.end()) return it->second;
  if (cache_.size() >= kMaxKeptFiles) {
    cache_.clear();
    resolved_.clear();
  }
  return cache_[file];
}

void IniStore::ForgetLocked(const std::string& file) {
  auto it = cache_.find(file);
  if (it == cache_.end()) return;
  std::erase_if(resolved_, [&](const auto& r) { return r.second == &it->second; });
  cache_.erase(it);
}

IniStore::Cached& IniStore::ReadLocked(const Found& found) {
  const fs::path& file = found.file;
  const platform::FileStamp& stamp = found.stamp;
  auto what = [&] { return "cannot read " + file.string(); };
  if (found.error != 0) Throw(found.error, what());
  // Only a file that is not there is an empty document.
  if (stamp.kind == platform::FileStamp::kMissing) {
    Cached& c = KeepLocked(file.string());
    c.stamp = stamp;
    c.read_at = 0;
    c.doc = IniDocument();
    return c;
  }
  if (stamp.kind == platform::FileStamp::kFolder) Throw(EISDIR, what());
  if (stamp.kind != platform::FileStamp::kFile) Throw(EINVAL, what() + ", which is no regular file");
  const std::string key = file.string();
  if (auto it = cache_.find(key); it != cache_.end()) {
    const Cached& kept = it->second;
    if (kept.stamp == stamp && platform::Settled(stamp, kept.read_at)) return it->second;
  }
  // The look came before the read, so a file that changes meanwhile shows
  // other marks at the next look and is read again.
  const int64_t read_at = platform::Current().FileClock();
  platform::Platform& system = platform::Current();
  int fd = system.OpenForReading(file.string());
  if (fd < 0) {
    int e = errno;
    Throw(e, what());
  }
  std::string text;
  char buf[8192];
  while (true) {
    ssize_t n = system.ReadFile(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      system.CloseFile(fd);
      Throw(e, what());
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  system.CloseFile(fd);
  Cached& c = KeepLocked(key);
  c.stamp = stamp;
  c.read_at = read_at;
  c.doc = IniDocument::Parse(text);
  return c;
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
  std::lock_guard lock(mu_);
  if (looks_held_ == 0) return LoadLocked(Find(file_name)).doc.Get(section, key);
  if (auto r = resolved_.find(file_name); r != resolved_.end()) return r->second->doc.Get(section, key);
  Found found = Find(file_name);
  // A file already looked at in this look under another spelling of its
  // name is the version seen then.
  auto it = cache_.find(found.file.string());
  Cached& c = it != cache_.end() && it->second.look == look_ ? it->second : LoadLocked(found);
  c.look = look_;
  resolved_.insert_or_assign(std::string(file_name), &c);
  return c.doc.Get(section, key);
}

void IniStore::Set(std::string_view file_name, std::string_view section, std::string_view key,
                   std::string_view value) {
  std::lock_guard lock(mu_);
  Found found = Find(file_name);
  IniDocument doc = LoadLocked(found).doc;
  doc.Set(section, key, value);
  std::string text = doc.Text();
  const fs::path& file = found.file;
  fs::create_directories(folder_);
  // A linked settings file stays linked: its target is replaced.
  std::error_code link_ec;
  fs::path target = fs::is_symlink(file, link_ec) ? fs::canonical(file) : file;
  WriteFileAtomically(target, text);
  // The next read looks at the file again: what is served is always what
  // the disk holds.
  ForgetLocked(file.string());
}

}  // namespace corvane::host
