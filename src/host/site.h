// The site folder: the host's application folder, as GetAppPath reports it.
//
//   config/            settings.ini (the host's own settings, section
//                      "Settings"), Corvane.ini, web_settings.ini,
//                      includes.ini, WeatherData.ini, Brisset.ini and
//                      devices.txt (the device list, see devices.h)
//   html/              the web root
//   html/Corvane/      the plug-in's web folder: LED images and stylesheet,
//                      installed from the project's web/ folder at start
//                      and again whenever it or one of its files is missing
//   logs/              host.log
#pragma once

#include <filesystem>
#include <string>

namespace corvane::host {

class Site {
 public:
  // `root` is made absolute; it must be an existing folder (Prepare checks).
  explicit Site(const std::filesystem::path& root);

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path ConfigDir() const { return root_ / "config"; }
  std::filesystem::path HtmlDir() const { return root_ / "html"; }
  std::filesystem::path PluginWebDir() const { return HtmlDir() / "Corvane"; }
  std::filesystem::path LogsDir() const { return root_ / "logs"; }
  std::filesystem::path LogFile() const { return LogsDir() / "host.log"; }
  std::filesystem::path DevicesFile() const { return ConfigDir() / "devices.txt"; }

  // The application folder as text, without a trailing separator.
  std::string AppPath() const;

  // Checks that the root exists and creates config/, html/Corvane/ and logs/
  // when they are missing. Throws std::runtime_error.
  // Also builds the menu database config/menus.db from the SQL script
  // config/menus.sql when the script is there and the database is not.
  void Prepare() const;

  // Builds config/menus.db from config/menus.sql; false when there is no
  // script or the database exists. Throws std::runtime_error.
  bool BuildMenuDatabase() const;

  // Copies every regular file of `web_dir` into html/Corvane/ (made when
  // missing) when it is missing there or older than the source. Returns the
  // number copied.
  int InstallWebFiles(const std::filesystem::path& web_dir) const;

 private:
  std::filesystem::path root_;
};

// The project's web/ folder for an executable at `exe`: the first that
// exists of <exe dir>/web, <exe dir>/../web, <exe dir>/../../web (build
// folders inside or beside the source tree), <exe dir>/../share/corvane/web
// (an installation), and the source tree this program was built from.
// Empty when none exists.
std::filesystem::path DefaultWebDir(const std::filesystem::path& exe);

}  // namespace corvane::host
