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
//
// A file that exists but cannot be read is never taken as empty: reading it
// fails with the system's reason, and so does every save to it, so that a
// save can never replace settings the host could not see. A read-only file
// (no write permission in its mode) is not replaced either.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace corvane::host {

class IniDocument {
 public:
  // An empty document: only the section without a name, with no lines.
  IniDocument() { Index(); }
  static IniDocument Parse(std::string_view text);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the value of an existing key (keeping its spelling and the
  // blanks around "="), or adds the key at the end of its section, or adds
  // the section at the end of the file. Line breaks in the value become
  // blanks, so a value can never add lines of its own. A name that could not
  // be read back as given (a line break, blanks or a byte order mark around
  // it, "]" in a section, "=" in a key or a key starting with ";", "#" or
  // "[") throws std::invalid_argument and changes nothing.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  std::string Text() const;

 private:
  // Names hashed and compared without regard to letter case.
  struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  template <class T>
  using NoCaseMap = std::unordered_map<std::string, T, NoCaseHash, NoCaseEqual>;

  // The lines [begin, end) of the first section of a name (its header at
  // begin), and the line of the first entry of each key in them.
  struct Section {
    size_t begin = 0, end = 0;
    NoCaseMap<size_t> keys;
  };

  // Index range [begin, end) of the lines of the first section of that name
  // (the header included at begin), or nothing.
  std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;
  void ChangeLines(std::string_view section, std::string_view key, std::string_view value);
  // Makes sections_ again from the lines.
  void Index();

  std::vector<std::string> lines_;
  std::string eol_ = "\n";
  bool final_eol_ = true;
  NoCaseMap<Section> sections_;
};

// Writes `text` to `file` atomically (temporary file, fsync, rename, fsync of
// the folder), each step through the platform (platform.h). Throws std::system_error; the old file is then unchanged and
// no temporary file is left behind. A new file gets mode 0644, a replaced one
// keeps its mode. An existing file that is read-only (no write bit in its
// mode, or not writable by this process) is refused with EACCES: the rename
// would otherwise replace it behind its owner's back.
//
// With Flush::kNo the data and the folder are not flushed: the file is still
// replaced whole or not at all for every reader, but a power cut may lose the
// new text. For files that are only a hint (the devices' last states), written
// on the event loop, where an fsync on a slow disk would hold every client.
enum class Flush { kYes, kNo };
void WriteFileAtomically(const std::filesystem::path& file, std::string_view text, Flush flush = Flush::kYes);

// The temporary files WriteFileAtomically makes for `file` are named
// ".<file name>.tmp-XXXXXX" in the same folder; a process killed between
// creating and renaming one leaves it behind. Removes every such file of the
// folder (regular files only) and returns their names.
std::vector<std::string> RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder);

// The INI files of one folder, read through a cache that notices files
// changed on the disk: one look at a file (its size, dates of change, inode
// and device) tells whether the document kept of it is still the file's.
// File dates are coarser than the clock, so a file changed twice in quick
// succession could keep its marks: a kept document is trusted only when the
// file had been left alone for two seconds before it was read, and a file
// changed more recently is read again at every look. Safe from any thread.
class IniStore {
 public:
  // `log` (may be empty) hears of a file that cannot be read: once when it
  // first fails, and once more when it can be read again.
  explicit IniStore(std::filesystem::path folder, std::function<void(const std::string&)> log = {});

  // The file of that name in the folder: an existing file whose name matches
  // without regard to case, else the name as given. Throws
  // std::invalid_argument for anything but a plain file name.
  std::filesystem::path Resolve(std::string_view file_name) const;

  // Nothing when the file, the section or the key is missing. Throws
  // std::system_error when the file exists but cannot be read.
  std::optional<std::string> Get(std::string_view file_name, std::string_view section, std::string_view key);
  // Throws std::system_error when the file cannot be read or written (it
  // stays as it was).
  void Set(std::string_view file_name, std::string_view section, std::string_view key, std::string_view value);

  const std::filesystem::path& folder() const { return folder_; }

  // A number that changes whenever a file of the folder may have changed
  // (the platform's watch of the folder, platform.h); nothing when the
  // platform cannot tell. Asked before a read, it changes after any later
  // change of what the read saw.
  std::optional<uint64_t> ChangeCount() const;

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
    platform::FileStamp stamp;  // kMissing: no such file
    int64_t read_at = 0;        // FileClock before the read
    IniDocument doc;
    uint64_t look = 0;  // the look in which the file was last looked at
  };
  // A file of the folder and one look at it: `error` is the system's reason
  // when the look failed for another one than a missing file (0 otherwise).
  struct Found {
    std::filesystem::path file;
    platform::FileStamp stamp;
    int error = 0;
  };
  // Throws std::invalid_argument as Resolve.
  Found Find(std::string_view file_name) const;
  // The first entry of the folder whose name matches without regard to case.
  // The folder's names are listed again only when a look at it shows other
  // marks than at the last listing, or the listing was too close to the
  // folder's last change to tell a later one apart.
  std::optional<std::string> NameInFolder(std::string_view file_name) const;
  // The current document of the file, kept in cache_ (an empty one when the
  // file does not exist). Throws std::system_error when it exists but cannot
  // be read, and logs that as the constructor says.
  Cached& LoadLocked(const Found& found);
  Cached& ReadLocked(const Found& found);
  Cached& KeepLocked(const std::string& file);
  void ForgetLocked(const std::string& file);

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  std::filesystem::path folder_;
  std::string folder_text_;  // folder_ as text, for the folder's watch
  std::function<void(const std::string&)> log_;
  struct Listing {
    const platform::Platform* platform = nullptr;  // the platform that listed it
    platform::FileStamp stamp;
    int64_t listed_at = 0;  // FileClock before the listing
    std::vector<std::string> names;
  };
  mutable std::mutex listing_mu_;
  mutable Listing listing_;
  std::mutex mu_;
  std::unordered_map<std::string, Cached> cache_;  // by the file's path
  std::set<std::filesystem::path> unreadable_;      // reported, not readable since
  int looks_held_ = 0;
  uint64_t look_ = 0;  // counts looks; 0: none yet
  // The files looked at in this look, by the names they were asked for.
  std::unordered_map<std::string, Cached*, NameHash, std::equal_to<>> resolved_;
};

}  // namespace corvane::host
