// The page chrome under faults, on a copy of the demo site: the menu
// database missing, locked and damaged while the built-in chrome guards the
// page in ENHANCED mode, and an include script with a syntax error, a
// runtime error and an endless loop while "Compatibility" is on. The log
// entries each failure must leave ("<label> Line <step> <message>", the
// step that was running when it failed) are written out below; the page
// must still come, the log must hold exactly those entries, and the next
// request must work.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform/database.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/platform_test_util.h"
#include "script/script_control.h"
#include "shell/settings.h"
#include "shell/web.h"
#include "support/fake_host.h"
#include "support/pages.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using automation::Args;
using automation::CallKind;
using testing::LogEntry;

using testing::pages::kPageEnd;

using platform::testing::ReadFile;

// The demo site with its menu database, two devices, the client at
// 127.0.0.1 (the site's owner, level 10).
class ChromeFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_site = platform::SetSiteFolder("");
    script::RegisterScriptControl();
    platform::RegisterObjectClass("Scripting.FileSystemObject", platform::NewFileSystemObject);
    platform::RegisterObjectClass("WScript.Shell", platform::NewShell);
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", site.path(), fs::copy_options::recursive);
    db = (site.path() / "config" / "menus.db").string();
    MakeDatabase();
    host.devices = {testing::FakeDevice{"A", "1", "Kitchen", "Lamp", false, Variant(int32_t{3})},
                    testing::FakeDevice{"A", "2", "Hall", "Light", false, Variant(int32_t{2})}};
    host.app_path = site.path().string();
    host.SetIni("Corvane.ini", "General", "Background", "black");
    host.SetIni("Corvane.ini", "General", "Refresh", "3");
    host.SetIni("Brisset.ini", "Corvane", "ScriptTimeout", "100");
    host.SetIni("web_settings.ini", "Settings", "dbpath", "Data Source=" + db);
    host.SetIni("web_settings.ini", "Settings", "usesecurity", "ENHANCED");
    host.SetIni("web_settings.ini", "Settings", "rowstyle", "Link");
    host.SetIni("includes.ini", "header.asp", "usePageScroll", "1");
    host.SetIni("settings.ini", "Settings", "gWebPageTitle", "Maple Street");
    st.host.hs = host.hs();
    st.host.HostV2 = true;
  }
  void TearDown() override {
    platform::SetSiteFolder(previous_site);
    script::RegisterScriptControl();
    platform::RegisterObjectClass("Scripting.FileSystemObject", platform::NewFileSystemObject);
    platform::RegisterObjectClass("WScript.Shell", platform::NewShell);
    platform::CloseDatabases();
  }

  void MakeDatabase() {
    fs::remove(db);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, ReadFile(site.path() / "config" / "menus.sql").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  void Start(bool compatibility) {
    host.SetIni("Corvane.ini", "General", "Compatibility", compatibility ? "1" : "0");
    InitHW(st, 0);
    ASSERT_EQ(st.settings.UseExternalIncludes, compatibility);
  }
  std::string Page(const std::string& action = "xx") { return Run(st, action); }
  std::string Run(PluginState& state, const std::string& action) {
    return DeviceGridAsp(state,
                         automation::Variant(testing::MakeRequest(
                             {{"ClientAction", action}}, {},
                             {{"REMOTE_ADDR", "127.0.0.1"}, {"PATH_INFO", "/Corvane/Corvane.asp"}})),
                         testing::MakeResponse())
        .ToString();
  }
  // The users' rows as stored.
  std::vector<std::string> Users() {
    std::vector<std::string> out;
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT SecID, UserID, SecureLevel FROM MenuUsers ORDER BY SecID", -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + "/" +
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
  }

  std::string previous_site;
  platform::testing::TempFolder site;
  std::string db;
  testing::FakeHost host;
  PluginState st;
};

TEST_F(ChromeFaults, CleanPagesLogNothing) {
  for (bool compatibility : {false, true}) {
    SCOPED_TRACE(compatibility);
    Start(compatibility);
    host.log.clear();
    EXPECT_TRUE(Page().ends_with(kPageEnd));
    EXPECT_EQ(host.log, std::vector<LogEntry>{});
  }
}

TEST_F(ChromeFaults, MenuDatabaseMissingLockedOrDamaged) {
  const std::vector<std::string> users = Users();
  ASSERT_FALSE(users.empty());
  enum Fault { Missing, Locked, Damaged };
  // The first query of the page, the client's user row, fails with what
  // SQLite says of the file.
  const struct {
    Fault fault;
    const char* reason;
  } cases[] = {{Missing, "unable to open database file"},
               {Locked, "database is locked"},
               {Damaged, "file is not a database"}};
  for (const auto& [fault, reason] : cases) {
    SCOPED_TRACE(fault);
    platform::CloseDatabases();  // as a fresh process finds it
    MakeDatabase();
    Start(false);
    host.log.clear();
    sqlite3* lock = nullptr;
    std::string damaged;
    if (fault == Missing) fs::remove(db);
    if (fault == Locked) {
      ASSERT_EQ(sqlite3_open(db.c_str(), &lock), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    if (fault == Damaged) {
      damaged = std::string(4096, 'x');
      std::ofstream(db, std::ios::binary | std::ios::trunc) << damaged;
    }
    const std::string page = Page();
    EXPECT_TRUE(page.ends_with(kPageEnd));
    EXPECT_EQ(host.log, (std::vector<LogEntry>{
                            {"Corvane", "XSecurityCheck Line 50 Cannot open the database " + db + ": " + reason}}));
    // Nothing made or replaced in its place.
    if (fault == Missing) {
      EXPECT_FALSE(fs::exists(db));
    }
    if (fault == Damaged) {
      EXPECT_EQ(ReadFile(db), damaged);
    }
    if (lock) {
      sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(lock);
      EXPECT_EQ(Users(), users);
    }
    // The database back: the next page uses it and logs nothing.
    if (fault != Locked) MakeDatabase();
    host.log.clear();
    const std::string next = Page();
    EXPECT_TRUE(next.ends_with(kPageEnd));
    EXPECT_NE(next.find("<b>User:</b> Owner"), std::string::npos);
    EXPECT_EQ(host.log, std::vector<LogEntry>{});
  }
}

// The system's files, each operation recorded; the one numbered `fail_at`
// finds its file missing, unreadable or a folder. Missing and folder are
// the system's own answers for a path that is missing or a folder. Its
// clock is far ahead, so texts are kept from the first read on, whenever
// the site was copied: every page sees the same operations.
class SeamPlatform : public platform::SystemPlatform {
 public:
  enum Mode { Missing, Unreadable, Folder };
  SeamPlatform(std::string missing, std::string folder) : missing_(std::move(missing)), folder_(std::move(folder)) {}

  int64_t FileClock() override { return SystemPlatform::FileClock() + int64_t{3600} * 1000000000; }
  platform::FileStamp Stat(const std::string& path) override {
    return Op("Stat", [&](const std::string& p) { return SystemPlatform::Stat(p); }, path, true);
  }

  bool FileExists(const std::string& path) override {
    return Op("FileExists", [&](const std::string& p) { return SystemPlatform::FileExists(p); }, path, true);
  }
  int64_t FileSize(const std::string& path) override {
    return Op("FileSize", [&](const std::string& p) { return SystemPlatform::FileSize(p); }, path, false);
  }
  std::string ReadAllText(const std::string& path) override {
    return Op("ReadAllText", [&](const std::string& p) { return SystemPlatform::ReadAllText(p); }, path, false);
  }
  bool FolderExists(const std::string& path) override {
    return Op("FolderExists", [&](const std::string& p) { return SystemPlatform::FolderExists(p); }, path, true);
  }
  std::vector<std::string> ListFolder(const std::string& path) override {
    return Op("ListFolder", [&](const std::string& p) { return SystemPlatform::ListFolder(p); }, path, true);
  }

  std::vector<std::string> ops;  // "member path"
  std::optional<size_t> fail_at;
  Mode mode = Missing;
  bool failed = false;

 private:
  // `looks` is true for an operation that tells what is there (it cannot be
  // kept from seeing a file it may not read).
  template <class F>
  auto Op(const char* member, F real, const std::string& path, bool looks) -> decltype(real(path)) {
    const size_t n = ops.size();
    ops.push_back(std::string(member) + " " + path);
    if (!fail_at || *fail_at != n) return real(path);
    failed = true;
    if (mode == Missing) return real(missing_);
    if (mode == Folder) return real(folder_);
    if (looks) return real(path);
    throw automation::Error(automation::err::kPermissionDenied);
  }
  std::string missing_, folder_;
};

// The host's general settings in the registry store of the site, as an
// older host (below version 1.538) keeps them.
const char* const kRegistryText =
    "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\gWebPageTitle = Elm Court\n"
    "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\BODY_OnLoad = \"startClock()\"\n"
    "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\auto_refresh = 30\n";
const char* const kOldHostVersion = "1.5";
const std::string kRegistryKey = "HKCU\\Software\\VB and VBA Program Settings\\RudiZove\\Settings\\";

// The entry of a page header's RegRead that found no value: the title at
// step 60, BODY_OnLoad at 70, auto_refresh at 80.
std::string NoValue(int step, const std::string& name) {
  return " CustomHeader Line " + std::to_string(step) + " Unable to open registry key \"" + kRegistryKey + name +
         "\" for reading.";
}

// The entries a file operation of a clean first full screen leaves when it
// fails in `mode`; an operation not written here leaves none (the looks at
// a file, which find it missing or skip it).
std::vector<LogEntry> FileFaultLog(const fs::path& site, const std::string& op, SeamPlatform::Mode mode) {
  const bool missing = mode != SeamPlatform::Unreadable;  // a folder is not found as a file either
  const std::string read = "ReadAllText " + site.string() + "/";
  // Each host fragment is read where FileContents opens it (step 70); a
  // file not opened leaves nothing to read or close, so its next two steps
  // fail too.
  for (const char* file : {"html/meta.htm", "html/head.htm", "html/links.htm", "html/includes/ssmitems.txt",
                           "html/javascript/clock.js", "html/javascript/page_scroll.js"})
    if (op == read + file)
      return {{"Corvane", std::string("FileContents Line 70 ") + (missing ? "File not found" : "Permission denied")},
              {"Corvane", "FileContents Line 80 Object required"},
              {"Corvane", "FileContents Line 90 Object required"}};
  // The older host's registry store, looked at and read at the header's
  // first RegRead (step 60). Not there, it holds none of the three values;
  // a look sees the file even when it may not be read.
  if (op == "FileExists " + site.string() + "/config/registry.txt" && missing)
    return {{"Corvane", NoValue(60, "gWebPageTitle")},
            {"Corvane", NoValue(70, "BODY_OnLoad")},
            {"Corvane", NoValue(80, "auto_refresh")}};
  if (op == read + "config/registry.txt")
    return {{"Corvane", std::string(" CustomHeader Line 60 ") + (missing ? "File not found" : "Permission denied")}};
  return {};
}

struct FileFaultCase {
  const char* name;
  bool compatibility;
  bool old_host;  // below version 1.538: the general settings come from the registry
};

class FileFaults : public ChromeFaults, public ::testing::WithParamInterface<FileFaultCase> {};

// Every file operation of a clean first full screen fails once in turn,
// in each way.
TEST_P(FileFaults, EveryFileOperationFailsOnceInTurn) {
  const bool compatibility = GetParam().compatibility;
  const bool old_host = GetParam().old_host;
  host.SetIni("web_settings.ini", "Settings", "useslideinmenu", "Yes");
  if (old_host) {
    std::ofstream(site.path() / "config" / "registry.txt", std::ios::binary) << kRegistryText;
    host.version = kOldHostVersion;
    st.host.HostV2 = false;
  }
  std::vector<std::string> table;
  {
    SeamPlatform seam(site / "no-such-file", site.Folder("a-folder"));
    platform::ScopedPlatform scoped(seam);
    Start(compatibility);
    seam.ops.clear();
    host.log.clear();
    ASSERT_TRUE(Page().ends_with(kPageEnd));
    ASSERT_EQ(host.log, std::vector<LogEntry>{});
    table = seam.ops;
  }
  ASSERT_FALSE(table.empty());
  // The older host's table reaches the registry store.
  const std::string store = "ReadAllText " + (site.path() / "config" / "registry.txt").string();
  EXPECT_EQ(std::count(table.begin(), table.end(), store), old_host ? 1 : 0);
  std::printf("[ faults   ] %s: %zu file operations\n", GetParam().name, table.size());
  for (SeamPlatform::Mode mode : {SeamPlatform::Missing, SeamPlatform::Unreadable, SeamPlatform::Folder}) {
    for (size_t n = 0; n < table.size(); ++n) {
      // With the include scripts every page loads them all again: there
      // only the reads fail, to stay quick.
      if (compatibility && table[n].rfind("ReadAllText ", 0) != 0) continue;
      SCOPED_TRACE(std::to_string(mode) + " op " + std::to_string(n) + ": " + table[n]);
      PluginState fresh;
      SeamPlatform seam(site / "no-such-file", site / "a-folder");
      platform::ScopedPlatform scoped(seam);
      testing::FakeHost* h = &host;
      fresh.host.hs = h->hs();
      fresh.host.HostV2 = !old_host;
      platform::SetSiteFolder("");
      platform::CloseDatabases();
      host.SetIni("Corvane.ini", "General", "Compatibility", compatibility ? "1" : "0");
      InitHW(fresh, 0);
      seam.ops.clear();
      seam.fail_at = n;
      seam.mode = mode;
      host.log.clear();
      const std::string page = Run(fresh, "xx");
      EXPECT_TRUE(seam.failed);
      ASSERT_GT(seam.ops.size(), n);
      EXPECT_TRUE(std::equal(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n + 1), seam.ops.begin()))
          << ::testing::PrintToString(std::vector<std::string>(seam.ops.begin(), seam.ops.begin() + static_cast<std::ptrdiff_t>(n + 1)));
      EXPECT_TRUE(page.ends_with(kPageEnd));
      if (!compatibility) {
        EXPECT_EQ(host.log, FileFaultLog(site.path(), table[n], mode)) << table[n] << " mode " << mode;
      } else {
        // The scripts handle their own file errors, and a script that could
        // not be read stays missing until the plug-in starts again (they
        // are loaded once): only the form of the entries is checked.
        for (const LogEntry& e : host.log) EXPECT_NE(e.text.find(" Line "), std::string::npos) << e.text;
      }
      seam.fail_at.reset();
      host.log.clear();
      EXPECT_TRUE(Run(fresh, "xx").ends_with(kPageEnd));
      if (!compatibility) {
        EXPECT_EQ(host.log, std::vector<LogEntry>{});
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chrome, FileFaults,
                         ::testing::ValuesIn(std::vector<FileFaultCase>{
                             FileFaultCase{"BuiltIn", false, false},
                             FileFaultCase{"Compatibility", true, false},
                             FileFaultCase{"OldHost", false, true}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A "WScript.Shell" whose RegRead numbered `fail_at` (from 0) finds no value.
class FailingShell : public automation::Object {
 public:
  FailingShell(std::optional<size_t>& fail_at, std::vector<std::string>& reads)
      : fail_at_(fail_at), reads_(reads), inner_(platform::NewShell()) {}
  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    if (automation::EqualsNoCase(name, "RegRead")) {
      const size_t n = reads_.size();
      reads_.push_back(args.empty() ? std::string() : args[0].ToString());
      if (fail_at_ && *fail_at_ == n)
        throw automation::Error(platform::kRegistryValueMissing,
                                "Unable to open registry key \"" + reads_.back() + "\" for reading.", "WshShell.RegRead");
    }
    return inner_->Invoke(name, kind, args);
  }
  std::string TypeName() const override { return inner_->TypeName(); }

 private:
  std::optional<size_t>& fail_at_;
  std::vector<std::string>& reads_;
  Ref<automation::Object> inner_;
};

// An older host, whose general settings the page header reads from the
// registry store: the store's file operations and each RegRead fail once.
class RegistryFaults : public ChromeFaults {
 protected:
  void SetUp() override {
    ChromeFaults::SetUp();
    store = (site.path() / "config" / "registry.txt").string();
    std::ofstream(store, std::ios::binary) << kRegistryText;
    host.version = kOldHostVersion;
    st.host.HostV2 = false;
    platform::RegisterObjectClass("WScript.Shell", [this] {
      return Ref<automation::Object>(automation::MakeRef<FailingShell>(fail_read, reads));
    });
  }
  // A page on a fresh plug-in, as the first page after a start.
  std::string FreshPage(PluginState& fresh) {
    fresh.host.hs = host.hs();
    fresh.host.HostV2 = false;
    platform::SetSiteFolder("");
    platform::CloseDatabases();
    InitHW(fresh, 0);
    host.log.clear();
    reads.clear();
    return Run(fresh, "xx");
  }
  std::string store;
  std::optional<size_t> fail_read;
  std::vector<std::string> reads;
};

TEST_F(RegistryFaults, TheStoresFileOperationsFailOnceEach) {
  host.SetIni("Corvane.ini", "General", "Compatibility", "0");
  std::vector<std::string> table;
  {
    SeamPlatform seam(site / "no-such-file", site.Folder("a-folder"));
    platform::ScopedPlatform scoped(seam);
    PluginState fresh;
    seam.ops.clear();
    const std::string page = FreshPage(fresh);
    ASSERT_EQ(host.log, std::vector<LogEntry>{});
    EXPECT_NE(page.find("<title>Elm Court - "), std::string::npos);
    EXPECT_EQ(reads, (std::vector<std::string>{kRegistryKey + "gWebPageTitle", kRegistryKey + "BODY_OnLoad",
                                               kRegistryKey + "auto_refresh"}));
    table = seam.ops;
  }
  // The store is looked at and read once, at the first RegRead.
  const auto exists = std::find(table.begin(), table.end(), "FileExists " + store);
  const auto read = std::find(table.begin(), table.end(), "ReadAllText " + store);
  ASSERT_NE(exists, table.end());
  ASSERT_EQ(read, exists + 1);

  // A store that is not there holds no values: each of the three reads
  // fails. One that cannot be read fails the read that wanted it; the next
  // read tries the store again.
  const std::vector<std::string> none = {NoValue(60, "gWebPageTitle"), NoValue(70, "BODY_OnLoad"),
                                         NoValue(80, "auto_refresh")};
  struct Case {
    const char* op;
    SeamPlatform::Mode mode;
    std::vector<std::string> log;
  } cases[] = {
      {"FileExists", SeamPlatform::Missing, none},
      {"FileExists", SeamPlatform::Folder, none},
      {"FileExists", SeamPlatform::Unreadable, {}},  // a look sees the file even when it may not be read
      {"ReadAllText", SeamPlatform::Missing, {" CustomHeader Line 60 File not found"}},
      {"ReadAllText", SeamPlatform::Unreadable, {" CustomHeader Line 60 Permission denied"}},
      {"ReadAllText", SeamPlatform::Folder, {" CustomHeader Line 60 File not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " mode " + std::to_string(c.mode));
    SeamPlatform seam(site / "no-such-file", site / "a-folder");
    platform::ScopedPlatform scoped(seam);
    PluginState fresh;
    seam.fail_at = static_cast<size_t>((std::string(c.op) == "FileExists" ? exists : read) - table.begin());
    seam.mode = c.mode;
    const std::string page = FreshPage(fresh);
    EXPECT_TRUE(seam.failed);
    EXPECT_TRUE(page.ends_with(kPageEnd));
    std::vector<LogEntry> expected;
    for (const std::string& text : c.log) expected.push_back({"Corvane", text});
    EXPECT_EQ(host.log, expected);
    // The title read failed: the title row has no host title before it.
    const bool title_lost = !c.log.empty();
    EXPECT_EQ(page.find("<title>Elm Court - ") != std::string::npos, !title_lost);
    if (title_lost) {
      EXPECT_NE(page.find("<title> - "), std::string::npos);
    }
    // Nothing stored is changed, and the next page has the values again.
    EXPECT_EQ(ReadFile(store), kRegistryText);
    seam.fail_at.reset();
    host.log.clear();
    const std::string next = Run(fresh, "xx");
    EXPECT_TRUE(next.ends_with(kPageEnd));
    EXPECT_NE(next.find("<title>Elm Court - "), std::string::npos);
    EXPECT_EQ(host.log, std::vector<LogEntry>{});
  }
}

TEST_F(RegistryFaults, EachRegReadFailsOnceInTurn) {
  host.SetIni("Corvane.ini", "General", "Compatibility", "0");
  PluginState clean;
  ASSERT_TRUE(FreshPage(clean).ends_with(kPageEnd));
  ASSERT_EQ(host.log, std::vector<LogEntry>{});
  const std::vector<std::string> table = reads;
  ASSERT_EQ(table.size(), 3u);
  // The read, the entry of its step, and whether the title survives it.
  struct Case {
    std::string log;
    bool title_kept;
  } const cases[] = {
      {NoValue(60, "gWebPageTitle"), false},
      {NoValue(70, "BODY_OnLoad"), true},
      {NoValue(80, "auto_refresh"), true},
  };
  for (size_t n = 0; n < table.size(); ++n) {
    SCOPED_TRACE(table[n]);
    fail_read = n;
    PluginState fresh;
    const std::string page = FreshPage(fresh);
    fail_read.reset();
    EXPECT_TRUE(page.ends_with(kPageEnd));
    EXPECT_EQ(reads, table);  // the reads after the failed one still run
    EXPECT_EQ(host.log, (std::vector<LogEntry>{{"Corvane", cases[n].log}}));
    EXPECT_EQ(page.find("<title>Elm Court - ") != std::string::npos, cases[n].title_kept);
    host.log.clear();
    const std::string next = Run(fresh, "xx");
    EXPECT_TRUE(next.ends_with(kPageEnd));
    EXPECT_NE(next.find("<title>Elm Court - "), std::string::npos);
    EXPECT_EQ(host.log, std::vector<LogEntry>{});
  }
}

struct ScriptCase {
  const char* name;
  const char* script;
  const char* error;  // as the script control names it, with the line in bad.asp
};

class IncludeScriptFaults : public ChromeFaults, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(IncludeScriptFaults, PageStillComes) {
  const fs::path header = site.path() / "html" / "includes" / "header.asp";
  const std::string text = ReadFile(header);
  std::ofstream(site.path() / "html" / "includes" / "bad.asp", std::ios::binary | std::ios::trunc)
      << GetParam().script;
  std::ofstream(header, std::ios::binary | std::ios::trunc) << "<!-- #include file=\"includes/bad.asp\" -->\r\n"
                                                            << text;
  Start(true);
  host.log.clear();
  const std::string page = Page();
  EXPECT_TRUE(page.ends_with(kPageEnd));
  EXPECT_NE(page.find("<div class=\"menurow\">"), std::string::npos);
  // A script that cannot be loaded is logged where it is added to the
  // script control (step 90), with the file it came from.
  EXPECT_EQ(host.log, (std::vector<LogEntry>{
                          {"Corvane", std::string("AccumulateHTMLReferences Line 90 ") + GetParam().error + " in " +
                                          (site.path() / "html" / "includes" / "bad.asp").string()}}));
  // The next pages run what was loaded, without the failure again.
  host.log.clear();
  EXPECT_TRUE(Page().ends_with(kPageEnd));
  EXPECT_EQ(host.log, std::vector<LogEntry>{});
  EXPECT_NE(Page("x").find("setTimeout('document.hiddenForm.submit()',3000)"), std::string::npos);
  EXPECT_EQ(host.log, std::vector<LogEntry>{});
}

INSTANTIATE_TEST_SUITE_P(Scripts, IncludeScriptFaults,
                         ::testing::ValuesIn(std::vector<ScriptCase>{
                             ScriptCase{"SyntaxError", "<%\r\nIf True Then\r\n  x = 1\r\n%>\r\n", "Expected 'End' (line 5)"},
                             ScriptCase{"RuntimeError", "<%\r\nDim x\r\nx = 1 / 0\r\n%>\r\n", "Division by zero (line 3)"},
                             ScriptCase{"EndlessLoop", "<%\r\nDo While True\r\nLoop\r\n%>\r\n",
                                        "The script ran longer than its time limit (line 2)"}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace corvane
