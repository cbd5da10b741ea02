#include "host/site.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/platform.h"

namespace corvane::host {

namespace fs = std::filesystem;

Site::Site(const fs::path& root) {
  std::error_code ec;
  fs::path abs = fs::absolute(root, ec);
  if (ec) abs = root;
  root_ = abs.lexically_normal();
  // "site/" normalises to "site/" with an empty last part; drop it.
  if (!root_.has_filename() && root_.has_parent_path() && root_ != root_.root_path()) root_ = root_.parent_path();
}

std::string Site::AppPath() const {
  std::string s = root_.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void Site::Prepare() const {
  std::error_code ec;
  if (!fs::is_directory(root_, ec)) throw std::runtime_error("the site folder " + root_.string() + " does not exist");
  for (const fs::path& dir : {ConfigDir(), PluginWebDir(), LogsDir()}) {
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  }
  BuildMenuDatabase();
}

bool Site::BuildMenuDatabase() const {
  const fs::path script = ConfigDir() / "menus.sql";
  const fs::path db_file = ConfigDir() / "menus.db";
  std::error_code ec;
  if (!fs::is_regular_file(script, ec) || fs::exists(db_file, ec)) return false;
  std::ifstream in(script, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + script.string());
  // Built under a temporary name, so a failed script leaves no half database.
  const fs::path partial = ConfigDir() / "menus.db.partial";
  fs::remove(partial, ec);
  sqlite3* db = nullptr;
  int rc = sqlite3_open(partial.c_str(), &db);
  char* message = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, &message);
  std::string error = message ? message : (db ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_free(message);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    fs::remove(partial, ec);
    throw std::runtime_error("cannot build " + db_file.string() + " from " + script.string() + ": " + error);
  }
  if (platform::Current().RenameFile(partial.string(), db_file.string()) != 0) {
    const std::string reason = std::strerror(errno);
    platform::Current().RemoveFile(partial.string());
    throw std::runtime_error("cannot create " + db_file.string() + ": " + reason);
  }
  return true;
}

int Site::InstallWebFiles(const fs::path& web_dir) const {
  std::error_code ec;
  if (web_dir.empty() || !fs::is_directory(web_dir, ec)) return 0;
  int copied = 0;
  fs::create_directories(PluginWebDir(), ec);
  if (ec) throw std::runtime_error("cannot create " + PluginWebDir().string() + ": " + ec.message());
  for (const auto& entry : fs::directory_iterator(web_dir, ec)) {
    if (!entry.is_regular_file()) continue;
    fs::path target = PluginWebDir() / entry.path().filename();
    std::error_code tec;
    bool fresh = fs::exists(target, tec) && fs::last_write_time(target, tec) >= entry.last_write_time();
    if (fresh) continue;
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, tec);
    if (tec) throw std::runtime_error("cannot copy " + entry.path().string() + ": " + tec.message());
    // The copy carries the source's time, so "newer" keeps its meaning.
    fs::last_write_time(target, entry.last_write_time(), tec);
    ++copied;
  }
  return copied;
}

fs::path DefaultWebDir(const fs::path& exe) {
  std::error_code ec;
  fs::path dir = fs::absolute(exe, ec).parent_path();
  std::vector<fs::path> candidates = {dir / "web", dir / ".." / "web", dir / ".." / ".." / "web",
                                      dir / ".." / "share" / "corvane" / "web"};
#ifdef CORVANE_SOURCE_WEB_DIR
  candidates.emplace_back(CORVANE_SOURCE_WEB_DIR);
#endif
  for (const auto& c : candidates) {
    if (fs::is_directory(c, ec)) return fs::weakly_canonical(c, ec);
  }
  return {};
}

}  // namespace corvane::host
