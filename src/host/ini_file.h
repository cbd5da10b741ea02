// INI files as the host keeps its settings in them.
//
// A file is a list of lines: "[Section]" headers, "key=value" entries,
// comments (";" or "#") and blank lines. Section and key names match without
// regard to letter case; the first section and the first key of a name win,
// as on the platform the plug-in was written for. Values are text, trimmed of
// surrounding blanks and otherwise returned as written (quotes included).
//
// Changing a value rewrites only its own line (or adds one); every other line
// stays as it was, in order, with the file's own line endings. Files are
// replaced atomically: the new text goes to a temporary file in the same
// folder, is flushed to the disk and then renamed over the old file, so a
// failure at any point leaves the old file intact.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::host {

class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument Parse(std::string_view text);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the value of an existing key (keeping its spelling and the
  // blanks around "="), or adds the key at the end of its section, or adds
  // the section at the end of the file. Line breaks in the value become
  // blanks, so a value can never add lines of its own.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  std::string Text() const;

 private:
  // Index range [begin, end) of the lines of the first section of that name
  // (the header included at begin), or nothing.
  std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;

  std::vector<std::string> lines_;
  std::string eol_ = "\n";
  bool final_eol_ = true;
};

// Writes `text` to `file` atomically (temporary file, fsync, rename, fsync of
// the folder). Throws std::system_error; the old file is then unchanged and
// no temporary file is left behind. A new file gets mode 0644, a replaced one
// keeps its mode.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view text);

// Tests: a function called at each stage of WriteFileAtomically ("open",
// "write", "sync", "rename"); returning true makes that stage fail as if the
// system had refused it. An empty function switches the injection off.
void SetAtomicWriteFaultForTesting(std::function<bool(std::string_view stage)> fail);

// The INI files of one folder, read through a cache that notices files
// changed on the disk (by modification time and size). Safe from any thread.
class IniStore {
 public:
  explicit IniStore(std::filesystem::path folder);

  // The file of that name in the folder: an existing file whose name matches
  // without regard to case, else the name as given. Throws
  // std::invalid_argument for anything but a plain file name.
  std::filesystem::path Resolve(std::string_view file_name) const;

  // Nothing when the file, the section or the key is missing.
  std::optional<std::string> Get(std::string_view file_name, std::string_view section, std::string_view key);
  // Throws std::system_error when the file cannot be written (it stays as it was).
  void Set(std::string_view file_name, std::string_view section, std::string_view key, std::string_view value);

  const std::filesystem::path& folder() const { return folder_; }

  // While a look is held (one page request, say), each file is looked at on
  // the disk at most once: later reads of it come from memory.
  class Look {
   public:
    explicit Look(IniStore* store) : store_(store) {}
    Look(Look&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
    Look& operator=(Look&&) = delete;
    ~Look();

   private:
    IniStore* store_;
  };
  Look HoldLook();

 private:
  struct Cached {
    std::filesystem::file_time_type mtime;
    uintmax_t size = 0;
    IniDocument doc;
    uint64_t look = 0;  // the look in which the file was last looked at
  };
  // The current document of the file (empty when it does not exist).
  IniDocument LoadLocked(const std::filesystem::path& file);

  std::filesystem::path folder_;
  std::mutex mu_;
  std::map<std::filesystem::path, Cached> cache_;
  int looks_held_ = 0;
  uint64_t look_ = 0;  // counts looks; 0: none yet
  std::map<std::string, std::filesystem::path, std::less<>> resolved_;  // names resolved in this look
};

}  // namespace corvane::host
