#include "chrome/kept_header.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "chrome/custom_header.h"
#include "chrome/menu_db.h"
#include "chrome/support.h"
#include "platform/database.h"
#include "platform/host_path.h"
#include "platform/platform.h"

namespace corvane::chrome {

namespace {

// Headers kept at once (one per client and chrome state).
constexpr size_t kMaxEntries = 4;

int64_t MinuteOf(automation::Date now) { return static_cast<int64_t>(std::floor(now.serial * 1440.0 + 1e-7)); }

KeptHeader& Kept(PluginState& st) {
  if (!st.kept_header) st.kept_header = std::make_shared<KeptHeader>();
  return *st.kept_header;
}

// This request's inputs as compared, the folders' generations asked before
// anything is read, so a change made meanwhile shows at the next request.
struct Inputs {
  std::string_view arg;
  std::optional<uint64_t> settings;
  std::vector<std::optional<uint64_t>> folders;  // of KeptHeader::watched, in order
  std::optional<uint64_t> database;
  std::string_view address;
  int64_t minute = 0;
};

Inputs TakeInputs(PluginState& st, RequestContext& req, const KeptHeader& k, std::string_view arg,
                  automation::Date now) {
  Inputs in;
  in.arg = arg;
  in.settings = req.SettingsCount(st.host.hs);
  if (!in.settings) return in;  // a host that cannot tell: nothing is kept
  in.folders = platform::Current().FolderGenerations(k.watched);
  if (HasMenuDatabase(st)) in.database = MenuDatabaseCount(req, st.chrome.DbPath);
  in.address = req.ClientAddress();
  in.minute = MinuteOf(now);
  return in;
}

bool Told(const Inputs& in) {
  return in.settings && std::all_of(in.folders.begin(), in.folders.end(), [](const auto& g) { return g.has_value(); });
}

// The key a header built from these inputs is kept by.
HeaderKey KeyOf(const Inputs& in, const ChromeSection& chrome) {
  return HeaderKey{std::string(in.arg), in.settings, in.folders, in.database, std::string(in.address), in.minute, chrome};
}

// `chrome`: this request's chrome state.
bool Same(const KeptHeader::Entry& e, const Variant& hs, const Inputs& in, const ChromeSection& chrome) {
  const HeaderKey& k = e.inputs;
  return SameObject(e.hs, hs) && k.settings == in.settings && k.folders == in.folders &&
         (!e.uses_database || k.database == in.database) && k.minute == in.minute && k.address == in.address &&
         k.arg == in.arg && k.chrome == chrome;
}

// The kept text with this second's clock texts in their places (each
// written once a second or a day): the kept text referred to where it lies.
void Fill(KeptHeader& k, const KeptHeader::Entry& e, automation::Date now, util::FastString::Piece& out) {
  const int64_t second = std::llround(now.serial * 86400.0);
  const int64_t day = static_cast<int64_t>(std::floor(now.serial));
  const std::string_view text = *e.text;
  size_t at = 0;
  for (const ClockText& c : e.clock) {
    out.Refer(text.substr(at, c.at - at));
    if (c.kind == ClockText::kGeneralDate) {
      if (k.second != second) {
        k.general_date = GeneralDate(now);
        k.second = second;
      }
      out.Copy(k.general_date);
    } else {
      if (k.day != day) {
        k.short_date = ShortDate(now);
        k.day = day;
      }
      out.Copy(k.short_date);
    }
    at = c.at + c.length;
  }
  out.Refer(text.substr(at));
}

// The local folders of the files a build looked at: each file's folder and
// the folders above it up to the site folder, where a rename or a new name
// would change which file a host path names.
std::vector<std::string> FoldersOf(const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  const std::string site = platform::SiteFolder();
  if (site.empty()) return folders;
  const fs::path root = fs::path(site).lexically_normal();
  const std::string root_text = root.has_filename() ? root.string() : root.parent_path().string();
  auto add = [&](const std::string& f) {
    if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  };
  for (const std::string& host_path : files) {
    fs::path folder = fs::path(platform::LocalPath(host_path)).lexically_normal().parent_path();
    while (true) {
      const std::string text = folder.string();
      add(text);
      if (text.size() <= root_text.size() || text.compare(0, root_text.size(), root_text) != 0) break;
      folder = folder.parent_path();
    }
  }
  return folders;
}

std::string Build(PluginState& st, RequestContext& req, const Variant& parameters, KeptHeader& k,
                  const std::optional<HeaderKey>& before) {
  const uint64_t logged = st.entries_logged;
  k.recording = true;
  k.files.clear();
  k.queried = false;
  std::vector<ClockText> clock;
  Variant arg = parameters;
  std::string text = CustomHeader(st, req, arg, &clock);
  k.recording = false;
  // Without the site folder the files' folders cannot all be told.
  if (!before || st.entries_logged != logged || st.err.pending || platform::SiteFolder().empty()) return text;
  bool unwatched = false;
  try {
    for (const std::string& folder : FoldersOf(k.files)) {
      if (std::find(k.watched.begin(), k.watched.end(), folder) != k.watched.end()) continue;
      k.watched.push_back(folder);  // asked from the next build on
      unwatched = true;
    }
  } catch (const automation::Error&) {
    return text;  // a folder that cannot be told is not watched
  }
  if (unwatched || (k.queried && !before->database)) return text;
  KeptHeader::Entry e;
  e.hs = st.host.hs;
  e.inputs = *before;
  e.uses_database = k.queried;
  e.after = st.chrome;
  e.changes_chrome = !(e.after == e.inputs.chrome);
  e.text = std::make_shared<const std::string>(text);
  e.clock = std::move(clock);
  // One entry per client and chrome state: the new one replaces its own.
  std::erase_if(k.entries, [&](const KeptHeader::Entry& old) {
    return old.inputs.address == e.inputs.address && old.inputs.chrome == e.inputs.chrome && old.inputs.arg == e.inputs.arg;
  });
  k.entries.push_front(std::move(e));
  if (k.entries.size() > kMaxEntries) k.entries.pop_back();
  return text;
}

}  // namespace

void NoteSiteFile(PluginState& st, const std::string& host_path) {
  if (st.kept_header && st.kept_header->recording) st.kept_header->files.push_back(host_path);
}

void NoteMenuQuery(PluginState& st) {
  if (st.kept_header && st.kept_header->recording) st.kept_header->queried = true;
}

void AddKeptCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters, util::FastString& page) {
  KeptHeader& k = Kept(st);
  if (!parameters.IsString() || k.recording) {
    Variant arg = parameters;
    page.Add(CustomHeader(st, req, arg));
    return;
  }
  std::optional<Inputs> inputs;
  automation::Date now{};
  try {
    now = Now();
    inputs = TakeInputs(st, req, k, parameters.StringView(), now);
    if (!Told(*inputs)) inputs.reset();
  } catch (const automation::Error&) {
    inputs.reset();  // an input that cannot be read is no input to compare
  }
  if (inputs) {
    for (const KeptHeader::Entry& e : k.entries) {
      if (!Same(e, st.host.hs, *inputs, st.chrome)) continue;
      if (e.changes_chrome) st.chrome = e.after;
      ++k.served;
      page.AddPiece(e.text, [&](util::FastString::Piece& out) { Fill(k, e, now, out); });
      return;
    }
  }
  std::optional<HeaderKey> key;
  if (inputs) key = KeyOf(*inputs, st.chrome);
  page.Add(Build(st, req, parameters, k, key));
}

std::string KeptCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters) {
  util::FastString header;
  AddKeptCustomHeader(st, req, parameters, header);
  return header.Value();
}

}  // namespace corvane::chrome
