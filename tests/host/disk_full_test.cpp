// Writes the disk refuses. Every step of every file write of the host (the
// settings files behind saveIniSetting, the log file, the users file) goes
// through the platform seam; a clean run records the steps, and each of them
// then fails once in turn, as on a full disk: a write takes half of what it
// was given and the next write of that file takes nothing, and a sync, a
// close, a create or a rename answers ENOSPC. Whatever fails, the page is
// still answered, the log says what was not saved, each file is either the
// old one intact or the new one complete, no temporary file stays behind,
// and the next request works.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "host/auth.h"
#include "host/host_core.h"
#include "host/host_log.h"
#include "host/host_test_util.h"
#include "host/plugin_requests.h"
#include "host/site.h"
#include "platform/platform.h"

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;
using ::testing::HasSubstr;
using ::testing::Not;

// The system's writes, each step recorded as "Member name" (a temporary
// file's random part written as XXXXXX); the step numbered `fail_at` fails
// as on a full disk, or, with `full_from`, every step from that one on.
class FullDiskPlatform : public platform::SystemPlatform {
 public:
  int CreateTemporaryFile(std::string& path_template) override {
    const std::string name = fs::path(path_template).filename().string();
    if (Fails("CreateTemporaryFile", name)) return Refuse(ENOSPC);
    int fd = SystemPlatform::CreateTemporaryFile(path_template);
    Name(fd, name);
    return fd;
  }
  int OpenForAppend(const std::string& path, mode_t mode) override {
    const std::string name = fs::path(path).filename().string();
    if (Fails("OpenForAppend", name)) return Refuse(ENOSPC);
    int fd = SystemPlatform::OpenForAppend(path, mode);
    Name(fd, name);
    return fd;
  }
  ssize_t WriteFile(int fd, const char* data, size_t size) override {
    {
      std::lock_guard lock(mu_);
      if (full_fds_.count(fd)) return Refuse(ENOSPC);
    }
    if (Fails("WriteFile", NameOf(fd))) {
      // The disk fills during this write: half of it goes down, the rest
      // and every later write of the file are refused.
      std::lock_guard lock(mu_);
      full_fds_.insert(fd);
      if (size < 2) return Refuse(ENOSPC);
      return SystemPlatform::WriteFile(fd, data, size / 2);
    }
    return SystemPlatform::WriteFile(fd, data, size);
  }
  int SyncFile(int fd) override {
    if (Fails("SyncFile", NameOf(fd))) return Refuse(ENOSPC);
    return SystemPlatform::SyncFile(fd);
  }
  int TruncateFile(int fd, off_t size) override {
    if (Fails("TruncateFile", NameOf(fd))) return Refuse(ENOSPC);
    return SystemPlatform::TruncateFile(fd, size);
  }
  int CloseFile(int fd) override {
    const std::string name = NameOf(fd);
    bool written = false;
    {
      std::lock_guard lock(mu_);
      written = names_.erase(fd) > 0;
      full_fds_.erase(fd);
    }
    // Files opened to be read are no step of a write.
    if (!written) return SystemPlatform::CloseFile(fd);
    // The descriptor is gone either way; what the close reports is the
    // write-back that failed.
    int rc = SystemPlatform::CloseFile(fd);
    if (Fails("CloseFile", name)) return Refuse(ENOSPC);
    return rc;
  }
  int RenameFile(const std::string& from, const std::string& to) override {
    if (Fails("RenameFile", Shown(fs::path(from).filename().string()))) return Refuse(ENOSPC);
    return SystemPlatform::RenameFile(from, to);
  }
  int RemoveFile(const std::string& path) override {
    if (Fails("RemoveFile", Shown(fs::path(path).filename().string()))) return Refuse(EIO);
    return SystemPlatform::RemoveFile(path);
  }
  int SyncFolder(const std::string& path) override {
    if (Fails("SyncFolder", fs::path(path).filename().string())) return Refuse(EIO);
    return SystemPlatform::SyncFolder(path);
  }

  std::vector<std::string> Ops() {
    std::lock_guard lock(mu_);
    return ops_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    ops_.clear();
  }
  std::optional<size_t> fail_at;
  bool full_from = false;  // every step from fail_at on fails
  std::optional<std::string> failed;  // the step that failed first

 private:
  static int Refuse(int error) {
    errno = error;
    return -1;
  }
  // A temporary file's name with its random part as XXXXXX.
  static std::string Shown(std::string name) {
    static const std::regex random("(\\.tmp-|\\.)[0-9A-Za-z]{6}$");
    std::smatch m;
    if (name.front() == '.' && std::regex_search(name, m, random))
      name = name.substr(0, static_cast<size_t>(m.position(0))) + m[1].str() + "XXXXXX";
    return name;
  }
  bool Fails(const char* member, const std::string& name) {
    std::lock_guard lock(mu_);
    const size_t n = ops_.size();
    ops_.push_back(std::string(member) + " " + Shown(name));
    const bool fails = fail_at && (full_from ? n >= *fail_at : n == *fail_at);
    if (fails && !failed) failed = ops_.back();
    return fails;
  }
  void Name(int fd, const std::string& name) {
    if (fd < 0) return;
    std::lock_guard lock(mu_);
    names_[fd] = name;
  }
  std::string NameOf(int fd) {
    std::lock_guard lock(mu_);
    auto it = names_.find(fd);
    return it == names_.end() ? "?" : it->second;
  }

  std::mutex mu_;
  std::vector<std::string> ops_;
  std::map<int, std::string> names_;
  std::set<int> full_fds_;
};

// What the system says of each failing step of a settings file's write, and
// whether the file was replaced all the same (a failed sync of the folder
// comes after the rename).
struct StepOutcome {
  const char* what;  // before the file's path; empty: the save went through
};
const std::map<std::string, StepOutcome> kSettingsSteps = {
    {"CreateTemporaryFile", {"cannot create a temporary file for "}},
    {"WriteFile", {"cannot write "}},
    {"SyncFile", {"cannot flush "}},
    {"CloseFile", {"cannot close "}},
    {"RenameFile", {"cannot replace "}},
    {"SyncFolder", {""}},
};
const std::string kNoSpace = "No space left on device";

// The settings of the page's "Save": the file before, what is posted, and
// the step of the page's request that stores each (in the order stored).
struct Setting {
  const char* key;
  const char* before;
  const char* posted;
  int step;
};
const Setting kSettings[] = {
    {"Compatibility", "0", "0", 30}, {"ShowInMenu", "0", "1", 40}, {"Server", "old-host", "10.0.0.5", 50},
    {"Background", "navy", "teal", 60}, {"Refresh", "7", "5", 70},
};
const testing::Values kSaveForm = {{"Save", "Save Setup"}, {"ShowInMenu", "1"}, {"Server", "10.0.0.5"},
                                   {"Background", "teal"}, {"Refresh", "5"}};

// Corvane.ini with each setting as before, except those named, which hold
// what was posted.
std::string SettingsText(const std::set<std::string>& saved) {
  std::string text = "[General]\n";
  for (const Setting& s : kSettings) text += std::string(s.key) + "=" + (saved.count(s.key) ? s.posted : s.before) + "\n";
  return text;
}
std::set<std::string> AllKeys() {
  std::set<std::string> keys;
  for (const Setting& s : kSettings) keys.insert(s.key);
  return keys;
}

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : FilesIn(dir))
    if (name.front() == '.') found.push_back(name);
  return found;
}

// Every line of the log file whole: "YYYY-MM-DD HH:MM:SS type text\n".
void ExpectWholeLines(const std::string& text) {
  ASSERT_TRUE(text.empty() || text.back() == '\n') << text;
  static const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\n]*");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string one = text.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(one, line)) << "a broken line: " << one;
    start = end + 1;
  }
}

#if defined(CORVANE_COMPONENT_PATH) && defined(CORVANE_SOURCE_DIR)

// The host with the real plug-in on a copy of the demo site.
class SaveOnAFullDisk : public ::testing::Test {
 protected:
  SaveOnAFullDisk() {
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", site.path(), fs::copy_options::recursive);
    WriteText(ini(), SettingsText({}));
    options.site = site.path();
    options.plugin = CORVANE_COMPONENT_PATH;
    options.web_dir = fs::path(CORVANE_SOURCE_DIR) / "web";
    options.watch_interval = std::chrono::milliseconds(0);
    options.console = nullptr;
  }
  fs::path ini() const { return site.path() / "config" / "Corvane.ini"; }
  fs::path log_file() const { return site.path() / "logs" / "host.log"; }

  std::string Page(HostCore& core, testing::Values form, const std::string& action = "xx") {
    std::string text;
    core.RunOnApartment([&] {
      text = automation::Call(core.Plugin(), "DeviceGridAsp", testing::Request({{"ClientAction", action}}, std::move(form)),
                              testing::Response(redirects))
                 .ToString();
    });
    return text;
  }
  static std::vector<std::string> LogSince(HostCore& core, size_t before) {
    std::vector<std::string> lines;
    auto all = core.RecentLog(100000);
    for (size_t i = before; i < all.size(); ++i) lines.push_back(all[i].type + " " + all[i].text);
    return lines;
  }

  TempFolder site;
  HostOptions options;
  std::vector<std::string> redirects;
};

const std::string kPageEnd = "</BODY></HTML>";
const std::string kNotStored = "The settings could not be stored.";

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// One host for the whole table: the plug-in starts once per process.
TEST_F(SaveOnAFullDisk, EveryWriteStepFailsOnceInTurn) {
  HostCore core(options);
  core.StartPlugin(8080);
  std::vector<std::string> table;
  {
    FullDiskPlatform disk;
    platform::ScopedPlatform scoped(disk);
    const size_t before = core.RecentLog(100000).size();
    const std::string page = Page(core, kSaveForm);
    EXPECT_TRUE(EndsWith(page, kPageEnd));
    EXPECT_THAT(page, Not(HasSubstr(kNotStored)));
    EXPECT_EQ(LogSince(core, before), std::vector<std::string>{});
    EXPECT_EQ(ReadText(ini()), SettingsText(AllKeys()));
    table = disk.Ops();
  }
  // Each setting is one whole write of the file, and nothing else is written.
  std::vector<std::string> one_save = {"CreateTemporaryFile .Corvane.ini.tmp-XXXXXX", "WriteFile .Corvane.ini.tmp-XXXXXX",
                                       "SyncFile .Corvane.ini.tmp-XXXXXX",            "CloseFile .Corvane.ini.tmp-XXXXXX",
                                       "RenameFile .Corvane.ini.tmp-XXXXXX",          "SyncFolder config"};
  std::vector<std::string> expected_table;
  for (size_t i = 0; i < std::size(kSettings); ++i) expected_table.insert(expected_table.end(), one_save.begin(), one_save.end());
  ASSERT_EQ(table, expected_table);
  std::printf("[ faults   ] Save: %zu write steps\n", table.size());

  for (size_t n = 0; n < table.size(); ++n) {
    SCOPED_TRACE("step " + std::to_string(n) + ": " + table[n]);
    WriteText(ini(), SettingsText({}));
    const std::string log_before = ReadText(log_file());
    const size_t before = core.RecentLog(100000).size();
    const Setting& setting = kSettings[n / one_save.size()];
    const std::string member = table[n].substr(0, table[n].find(' '));
    const StepOutcome& outcome = kSettingsSteps.at(member);
    {
      FullDiskPlatform disk;
      disk.fail_at = n;
      platform::ScopedPlatform scoped(disk);
      const std::string page = Page(core, kSaveForm);
      EXPECT_EQ(disk.failed, table[n]);
      EXPECT_TRUE(EndsWith(page, kPageEnd));
      std::set<std::string> saved = AllKeys();
      std::vector<std::string> expected_log;
      if (*outcome.what) {
        saved.erase(setting.key);
        const std::string what = outcome.what + ini().string() + ": " + kNoSpace;
        expected_log = {"Host Not saved: [General] " + std::string(setting.key) + " in Corvane.ini: " + what,
                        "Corvane DeviceGridASP Line " + std::to_string(setting.step) + " Cannot save the setting: " + what};
        EXPECT_THAT(page, HasSubstr(kNotStored));
      } else {
        EXPECT_THAT(page, Not(HasSubstr(kNotStored)));
      }
      EXPECT_EQ(LogSince(core, before), expected_log);
      // The file: the failed setting as it was, every other one as posted,
      // no line half written, no temporary file left.
      EXPECT_EQ(ReadText(ini()), SettingsText(saved));
      EXPECT_EQ(Temporaries(ini().parent_path()), std::vector<std::string>{});
      const std::string log_after = ReadText(log_file());
      EXPECT_EQ(log_after.substr(0, log_before.size()), log_before);
      ExpectWholeLines(log_after);
    }
    // The next requests work: a full screen, and the same save again.
    const size_t next = core.RecentLog(100000).size();
    EXPECT_TRUE(EndsWith(Page(core, {}), kPageEnd));
    const std::string again = Page(core, kSaveForm);
    EXPECT_TRUE(EndsWith(again, kPageEnd));
    EXPECT_THAT(again, Not(HasSubstr(kNotStored)));
    EXPECT_EQ(LogSince(core, next), std::vector<std::string>{});
    EXPECT_EQ(ReadText(ini()), SettingsText(AllKeys()));
  }
  core.Shutdown();
}

// The disk full for the whole request, the log file included, and then
// free again.
TEST_F(SaveOnAFullDisk, ADiskFullThroughoutKeepsTheOldFileAndTheLogInMemory) {
  HostCore core(options);
  core.StartPlugin(8080);
  const std::string log_before = ReadText(log_file());
  const size_t before = core.RecentLog(100000).size();
  {
    FullDiskPlatform disk;
    disk.fail_at = 0;
    disk.full_from = true;
    platform::ScopedPlatform scoped(disk);
    const std::string page = Page(core, kSaveForm);
    EXPECT_TRUE(EndsWith(page, kPageEnd));
    EXPECT_THAT(page, HasSubstr(kNotStored));
  }
  const std::string what = "cannot create a temporary file for " + ini().string() + ": " + kNoSpace;
  std::vector<std::string> expected;
  for (const Setting& s : kSettings) {
    expected.push_back("Host Not saved: [General] " + std::string(s.key) + " in Corvane.ini: " + what);
    if (expected.size() == 1) expected.push_back("Host Cannot write the log file " + log_file().string() + ": " + kNoSpace);
    expected.push_back("Corvane DeviceGridASP Line " + std::to_string(s.step) + " Cannot save the setting: " + what);
  }
  EXPECT_EQ(LogSince(core, before), expected);
  EXPECT_EQ(ReadText(ini()), SettingsText({}));
  EXPECT_EQ(Temporaries(ini().parent_path()), std::vector<std::string>{});
  EXPECT_EQ(ReadText(log_file()), log_before);

  // Space again: the save goes through, and the log file takes lines again.
  const size_t next = core.RecentLog(100000).size();
  const std::string page = Page(core, kSaveForm);
  EXPECT_THAT(page, Not(HasSubstr(kNotStored)));
  EXPECT_EQ(ReadText(ini()), SettingsText(AllKeys()));
  core.WriteLog("Host", "after the disk was full");
  EXPECT_EQ(LogSince(core, next),
            (std::vector<std::string>{"Host after the disk was full",
                                      "Host The log file " + log_file().string() + " takes lines again"}));
  const std::string log_after = ReadText(log_file());
  EXPECT_EQ(log_after.substr(0, log_before.size()), log_before);
  EXPECT_THAT(log_after.substr(log_before.size()),
              ::testing::MatchesRegex("[-0-9: ]+ Host after the disk was full\n[-0-9: ]+ Host The log file .* takes "
                                      "lines again\n"));
  ExpectWholeLines(log_after);
  core.Shutdown();
}

#endif

// One log line, each step of its write failing once in turn.
TEST(HostLogOnAFullDisk, EveryWriteStepFailsOnceInTurn) {
  TempFolder dir;
  const fs::path file = dir.path() / "host.log";
  std::vector<std::string> table;
  {
    HostLog log(file, nullptr);
    FullDiskPlatform disk;
    platform::ScopedPlatform scoped(disk);
    log.Write("Corvane", "a clean line");
    table = disk.Ops();
  }
  ASSERT_EQ(table, (std::vector<std::string>{"OpenForAppend host.log", "WriteFile host.log", "CloseFile host.log"}));
  // Whether the line is in the file after the step failed: a close reports
  // a failure after the line went down.
  const std::map<std::string, bool> kept = {{"OpenForAppend", false}, {"WriteFile", false}, {"CloseFile", true}};
  for (size_t n = 0; n < table.size(); ++n) {
    SCOPED_TRACE(table[n]);
    fs::remove(file);
    HostLog log(file, nullptr);
    log.Write("Corvane", "first");
    const std::string first = ReadText(file);
    {
      FullDiskPlatform disk;
      disk.fail_at = n;
      platform::ScopedPlatform scoped(disk);
      log.Write("Corvane", "InitHW Line 40 a line long enough to be cut in two by the full disk");
      EXPECT_EQ(disk.failed, table[n]);
    }
    std::vector<std::string> recent;
    for (const auto& e : log.Recent(10)) recent.push_back(e.type + " " + e.text);
    EXPECT_EQ(recent, (std::vector<std::string>{
                          "Corvane first", "Corvane InitHW Line 40 a line long enough to be cut in two by the full disk",
                          "Host Cannot write the log file " + file.string() + ": " + kNoSpace}));
    const std::string text = ReadText(file);
    if (kept.at(table[n].substr(0, table[n].find(' ')))) {
      EXPECT_THAT(text, ::testing::MatchesRegex(first + "[-0-9: ]+ Corvane InitHW Line 40 a line long .* full disk\n"));
    } else {
      EXPECT_EQ(text, first);
    }
    // The next line goes down whole, with the note that the file works again.
    log.Write("Corvane", "next");
    const std::string after = ReadText(file);
    EXPECT_EQ(after.substr(0, text.size()), text);
    EXPECT_THAT(after.substr(text.size()),
                ::testing::MatchesRegex("[-0-9: ]+ Corvane next\n[-0-9: ]+ Host The log file .* takes lines again\n"));
    ExpectWholeLines(after);
  }
}

// A real full device: /dev/full refuses every write with ENOSPC.
TEST(HostLogOnAFullDisk, TheSystemsOwnFullDeviceIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  HostLog log("/dev/full", nullptr);
  log.Write("Corvane", "one");
  log.Write("Corvane", "two");
  std::vector<std::string> recent;
  for (const auto& e : log.Recent(10)) recent.push_back(e.type + " " + e.text);
  EXPECT_EQ(recent, (std::vector<std::string>{"Corvane one", "Host Cannot write the log file /dev/full: " + kNoSpace,
                                              "Corvane two"}));
}

// The users file of corvane-passwd, each step of its replacement failing
// once in turn.
TEST(UsersFileOnAFullDisk, EveryWriteStepFailsOnceInTurn) {
  TempFolder dir;
  const fs::path file = dir.path() / "users";
  const std::string old_text = "alice:$y$old\n";
  const std::string new_text = "alice:$y$old\nbob:$y$new\n";
  std::vector<std::string> table;
  {
    WriteText(file, old_text);
    FullDiskPlatform disk;
    platform::ScopedPlatform scoped(disk);
    WriteUsersFile(file, new_text);
    table = disk.Ops();
  }
  ASSERT_EQ(table, (std::vector<std::string>{"CreateTemporaryFile .users.XXXXXX", "WriteFile .users.XXXXXX",
                                             "SyncFile .users.XXXXXX", "CloseFile .users.XXXXXX",
                                             "RenameFile .users.XXXXXX", "SyncFolder " + dir.path().filename().string()}));
  for (size_t n = 0; n < table.size(); ++n) {
    SCOPED_TRACE(table[n]);
    WriteText(file, old_text);
    FullDiskPlatform disk;
    disk.fail_at = n;
    platform::ScopedPlatform scoped(disk);
    const bool replaced_anyway = table[n].rfind("SyncFolder ", 0) == 0;
    if (replaced_anyway) {
      EXPECT_NO_THROW(WriteUsersFile(file, new_text));
    } else {
      try {
        WriteUsersFile(file, new_text);
        ADD_FAILURE() << "a failed write went unreported";
      } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(kNoSpace));
      }
    }
    EXPECT_EQ(ReadText(file), replaced_anyway ? new_text : old_text);
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    if (replaced_anyway) {
      EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    }
  }
}

// The menu database, built under a temporary name and renamed into place:
// a refused rename leaves neither the database nor the partial one.
TEST(MenuDatabaseOnAFullDisk, ARefusedRenameLeavesNoPartialDatabase) {
  TempFolder dir;
  WriteText(dir.path() / "config" / "menus.sql", "CREATE TABLE Menus (MenuID INTEGER);\n");
  Site site(dir.path());
  FullDiskPlatform disk;
  disk.fail_at = 0;
  {
    platform::ScopedPlatform scoped(disk);
    try {
      site.BuildMenuDatabase();
      ADD_FAILURE() << "a database that could not be put in place was reported built";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(kNoSpace));
    }
  }
  EXPECT_EQ(disk.failed, "RenameFile menus.db.partial");
  EXPECT_THAT(FilesIn(dir.path() / "config"), ::testing::ElementsAre("menus.sql"));
  // With room again it is built.
  EXPECT_TRUE(site.BuildMenuDatabase());
  EXPECT_THAT(FilesIn(dir.path() / "config"), ::testing::UnorderedElementsAre("menus.sql", "menus.db"));
}

}  // namespace
}  // namespace corvane::host
