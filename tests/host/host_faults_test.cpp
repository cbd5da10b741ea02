// The reference host under faults: the corvane-host program on a copy of the
// demo site, driven over HTTP on loopback, one fault per case with the
// refusal or recovery expected of it.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/capability.h>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "host/host_test_util.h"

#if defined(CORVANE_HOST_PATH) && defined(CORVANE_COMPONENT_PATH) && defined(CORVANE_SOURCE_DIR)

// Starts the real host program in a child process for each case, over a private copy of the demo
// site, and judges it by its HTTP replies, its log and the files on disk. Each entry of the fault
// table holds one callback that prepares the site while no host runs and one that acts on the
// running host. The parameterized test at the end copies the site, runs the first callback, starts
// the host, runs the second and then requires a clean end on SIGTERM. Callbacks and host share the
// site folder, so the order of these steps matters.
extern char** environ;

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteSettled;
using testing::WriteText;
using ::testing::HasSubstr;
using ::testing::Not;

// How often `needle` occurs in `text`.
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // Matches do not overlap: "aa" occurs once in "aaa". `needle` must not be empty, or the search
  // would stay at one position for ever.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// Polls every 50 ms. The deadline is looked at only after a failed check, so `check` runs at least
// once, and a slow check can overrun the timeout.
bool Eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!check()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Exit status of a child that could not give up its power to read any file.
constexpr int kCannotDropCapabilities = 97;

// corvane-host on a site, on a free port, its console in a file. As an
// ordinary reader, run by root, it starts without the capabilities that let
// root read and search past file modes, so that a mode-000 file is as
// unreadable to it as to anyone else.
class HostProcess {
 public:
  // Returns only once the host has announced its address, so `port` is usable from then on;
  // otherwise it throws. The console file lies beside the site folder, so a second host on the
  // same site writes to the same file.
  HostProcess(const fs::path& site, bool as_ordinary_reader) : console_(site.parent_path() / "console.txt") {
    std::vector<std::string> args = {CORVANE_HOST_PATH, "--site", site.string(), "--port", "0",
                                     "--plugin", CORVANE_COMPONENT_PATH, "--web",
                                     (fs::path(CORVANE_SOURCE_DIR) / "web").string()};
    // These pointers lead into the strings of `args`, which must stay unchanged until execve has
    // used them.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"ASAN_OPTIONS=detect_leaks=0"};
    // An inherited ASAN_OPTIONS is left out, so that the child sees just the one setting above.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Everything that allocates is done before the fork. In a process with threads, the child may
    // be left with a locked heap, so up to execve it makes only system calls.
    const bool drop = as_ordinary_reader && geteuid() == 0;
    const std::string console = console_.string();

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // The copies on 1 and 2 stay open across execve, while `fd` itself closes there. O_TRUNC
      // clears what an earlier host wrote.
      int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(96);
      // Lowering the bounding set does not change what this process may do now; it limits what
      // root is given at execve. It needs a capability of its own, which root in a container may
      // lack, hence the separate exit status.
      if (drop && (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                   prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)) {
        _exit(kCannotDropCapabilities);
      }
      execve(argv[0], argv.data(), envp.data());
      // Reached only when execve fails. _exit skips the exit handlers and buffered output
      // inherited from the test process.
      _exit(127);
    }
    static const std::regex served(R"(Corvane is served at http://127\.0\.0\.1:(\d+)/)");
    // A child that has ended also stops the wait, so `up` alone does not prove a start and `port`
    // is tested too. An address ending in ":43121/" sets `port` to 43121.
    bool up = Eventually(
        [&] {
          std::smatch m;
          std::string out = Console();
          if (std::regex_search(out, m, served)) {
            port = std::stoi(m[1]);
            return true;
          }
          return Exited();
        },
        std::chrono::seconds(30));
    // The destructor does not run for a constructor that throws, so the child must be stopped
    // here. The exit status goes into the message because the test looks for it there.
    if (!up || port == 0) {
      Stop();
      throw std::runtime_error("corvane-host did not start (exit " + std::to_string(exit_status) + "):\n" + Console());
    }
  }
  ~HostProcess() { Stop(); }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  std::string Console() const { return ReadText(console_); }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c;
  }

  // SIGTERM, then waits; the exit status (or 128 + signal).
  int Stop() {
    // May be called again: once the child is reaped, this is skipped and the stored status is
    // returned.
    if (pid_ > 0 && !Exited()) {
      kill(pid_, SIGTERM);
      // SIGTERM gets 15 seconds, then SIGKILL follows. A host killed that way reports 128 + 9 =
      // 137, so the final check for 0 fails.
      if (!Eventually([&] { return Exited(); }, std::chrono::seconds(15))) {
        kill(pid_, SIGKILL);
        Eventually([&] { return Exited(); });
      }
    }
    return exit_status;
  }

  int port = 0;
  // Stays -1 until the child has been reaped.
  int exit_status = -1;

 private:
  // Asks without blocking and reaps the child when it has ended. Its status can be collected only
  // once, so it is stored here for later callers.
  bool Exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The system may give the number to another process after the reaping, so it is forgotten and
    // no later signal can go there.
    pid_ = -1;
    return true;
  }

  fs::path console_;
  pid_t pid_ = -1;
};

// What a case can reach: the site's files and the running host.
struct Site {
  fs::path root;
  fs::path Config(const std::string& name) const { return root / "config" / name; }
  // Read from disk at each call, so a polling check sees new lines. A file that cannot be opened
  // gives empty text.
  std::string Log() const { return ReadText(root / "logs" / "host.log"); }
};

// The permission bits as a decimal number: 0444 is 4*64 + 4*8 + 4 = "292", and mode 000 is "0".
std::string Mode(const fs::path& file) {
  return std::to_string(static_cast<int>(fs::status(file).permissions() & fs::perms::mask));
}

// A Save Setup as the page's form posts it.
httplib::Result PostSave(const HostProcess& host, const std::string& background) {
  // `background` goes into the form unencoded, so it must be plain text such as "navy". The result
  // is true for any HTTP reply, so cases look at the file or the log to learn whether the save
  // took place.
  return host.Client().Post("/Corvane/Corvane.asp", "Compatibility=0&ShowInMenu=on&Server=127.0.0.1&Background=" +
                                                        background + "&Refresh=5&Save=Save+Setup",
                            "application/x-www-form-urlencoded");
}

const fs::path kDemoConfig = fs::path(CORVANE_SOURCE_DIR) / "demo" / "site" / "config";

struct FaultCase {
  // Also the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  bool needs_unreadable_files;  // a mode-000 file must be unreadable to the host
  std::function<void(const Site&)> before_start;
  std::function<void(const Site&, HostProcess&)> act_and_check;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongName = std::string(200, 'N');
// Only 2 + 78 + 3 = 83 characters in 200 bytes, so a limit that counted characters would let a
// 201-byte text pass.
const std::string kLongLocation = [] {
  std::string s = "x ";  // 2 + 39 * (2 + 3) + 3 = 200 bytes
  for (int i = 0; i < 39; ++i) s += "\xC3\xA9\xE2\x82\xAC";
  return s + " yz";
}();

const FaultCase kFaults[] = {
    {"UnreadablePluginSettingsAreNeitherUsedNorReplaced", true,
     [](const Site& s) { fs::permissions(s.Config("Corvane.ini"), fs::perms::none); },
     [](const Site& s, HostProcess& host) {
       ASSERT_TRUE(host.Client().Get("/Corvane/Corvane.asp?ClientAction=xx"));
       // Two saves after a page view give the host several occasions to log the same failure.
       for (int i = 0; i < 2; ++i) ASSERT_TRUE(PostSave(host, "navy"));
       const std::string log = s.Log();
       // Logged once with the file and the reason, however often it is read.
       EXPECT_EQ(Count(log, "Host Cannot read " + s.Config("Corvane.ini").string() + ": Permission denied; " +
                                "its settings are not used and saves to it are refused until it can be read\n"),
                 1u)
           << log;
       EXPECT_THAT(log, HasSubstr("Not saved: [General] Compatibility in Corvane.ini: cannot read"));
       // Checked before the mode is restored: a replaced file would show another mode.
       EXPECT_EQ(Mode(s.Config("Corvane.ini")), "0");
       // The test may itself be an ordinary user, who needs the mode back to read the file.
       fs::permissions(s.Config("Corvane.ini"), fs::perms(0644));
       EXPECT_EQ(ReadText(s.Config("Corvane.ini")), ReadText(kDemoConfig / "Corvane.ini"));
     }},
    {"UnreadableHostSettingsAreNotOverwrittenAtStart", true,
     [](const Site& s) { fs::permissions(s.Config("settings.ini"), fs::perms::none); },
     [](const Site& s, HostProcess& host) {
       ASSERT_TRUE(host.Client().Get("/Corvane/Corvane.asp?ClientAction=xx"));
       const std::string log = s.Log();
       EXPECT_EQ(Count(log, "Host Cannot read " + s.Config("settings.ini").string() + ": Permission denied; "), 1u)
           << log;
       EXPECT_THAT(log, HasSubstr("Cannot note the port in settings.ini"));
       fs::permissions(s.Config("settings.ini"), fs::perms(0644));
       const std::string text = ReadText(s.Config("settings.ini"));
       // Not even the port (a free one, not the demo's 8080) was noted.
       EXPECT_EQ(text, ReadText(kDemoConfig / "settings.ini"));
     }},
    {"AReadOnlySettingsFileIsNotReplaced", false,
     [](const Site& s) { fs::permissions(s.Config("Corvane.ini"), fs::perms(0444)); },
     [](const Site& s, HostProcess& host) {
       const std::string before = ReadText(s.Config("Corvane.ini"));
       ASSERT_TRUE(PostSave(host, "navy"));
       EXPECT_THAT(s.Log(), HasSubstr("the file is read-only, not replacing " + s.Config("Corvane.ini").string()));
       EXPECT_EQ(ReadText(s.Config("Corvane.ini")), before);
       EXPECT_EQ(Mode(s.Config("Corvane.ini")), "292");  // 0444
     }},
    {"TemporaryFilesLeftByAKillAreRemovedAtStart", false,
     [](const Site& s) {
       // The leftovers cover a half-written file, an empty one and a settings name with an
       // underscore.
       WriteText(s.Config(".Corvane.ini.tmp-K1ll3d"), "[General]\nBackground=half");
       WriteText(s.Config(".settings.ini.tmp-000000"), "");
       WriteText(s.Config(".web_settings.ini.tmp-aBcDeF"), "[x]");
     },
     [](const Site& s, HostProcess& host) {
       for (const char* name : {".Corvane.ini.tmp-K1ll3d", ".settings.ini.tmp-000000", ".web_settings.ini.tmp-aBcDeF"}) {
         EXPECT_FALSE(fs::exists(s.Config(name))) << name;
         EXPECT_THAT(s.Log(), HasSubstr("Removed " + std::string(name) + " from " + s.Config("").parent_path().string()));
       }
       // Saves go on as before and leave no temporary file of their own.
       ASSERT_TRUE(PostSave(host, "navy"));
       EXPECT_THAT(ReadText(s.Config("Corvane.ini")), HasSubstr("Background=navy\n"));
       for (const auto& name : testing::FilesIn(s.root / "config")) EXPECT_THAT(name, Not(HasSubstr(".tmp-")));
     }},
    {"NamesAndLocationsOver200BytesAreRefusedAndTheLongestAreClickable", false,
     [](const Site& s) {
       // A1 has both texts at exactly 200 bytes. A2's name and A3's location have 201 and are
       // skipped, which leaves A1 and A4 as the two loaded devices.
       WriteText(s.Config("devices.txt"), "A1 | no | off | " + kLongLocation + " | " + kLongName + "\n" +
                                              "A2 | no | off | Hall | " + kLongName + "N\n" + "A3 | no | off | " +
                                              kLongLocation + "y | Lamp\n" + "A4 | no | off | Hall | Lamp\n");
     },
     [](const Site& s, HostProcess& host) {
       const std::string log = s.Log();
       EXPECT_THAT(log, HasSubstr("devices.txt line 2: the name is longer than 200 bytes (skipped)"));
       EXPECT_THAT(log, HasSubstr("devices.txt line 3: the location is longer than 200 bytes (skipped)"));
       EXPECT_THAT(log, HasSubstr("Loaded 2 devices from"));
       // The click carries the whole cell text in the address.
       auto screen = host.Client().Get("/Corvane/Corvane.asp?ClientAction=xx");
       ASSERT_TRUE(screen);
       EXPECT_EQ(screen->status, 200);
       auto click = host.Client().Get("/Corvane/Corvane.asp?ClientAction=" +
                                      httplib::detail::encode_query_param("A1:" + kLongLocation + " " + kLongName));
       ASSERT_TRUE(click);
       EXPECT_EQ(click->status, 200);
       EXPECT_THAT(click->body, HasSubstr("led-green.gif"));
       EXPECT_THAT(s.Log(), HasSubstr("X10 A1 on 100: status 2"));
     }},
    {"ABrokenDeviceListLogsTenLinesAndACountPerRead", false,
     [](const Site& s) {
       std::string text = "A1 | no | off | Hall | Lamp\n";
       for (int i = 0; i < 100000; ++i) text += i % 2 ? "A1 | no | off | Hall | Again\n" : "bad line\n";
       WriteText(s.Config("devices.txt"), text);
     },
     [](const Site& s, HostProcess& host) {
       EXPECT_EQ(Count(s.Log(), "devices.txt line "), 10u);
       EXPECT_THAT(s.Log(), HasSubstr("devices.txt: 100000 bad lines skipped (the first 10 are listed above)\n"));
       EXPECT_THAT(s.Log(), HasSubstr("devices.txt line 11: A1 is already listed on line 1 (skipped)\n"));
       // Every change of the file is read again: ten more and one count.
       std::string text = "A1 | no | off | Hall | Lamp\nA2 | no | off | Hall | Lamp 2\n";
       for (int i = 0; i < 50000; ++i) text += "Q1 | no | off | Hall | Lamp\n";
       WriteSettled(s.Config("devices.txt"), text);
       ASSERT_TRUE(Eventually([&] { return s.Log().find("devices.txt: 50000 bad lines skipped") != std::string::npos; }))
           << s.Log();
       // Ten from each read. The summary lines have a colon after the file name and are not
       // counted.
       EXPECT_EQ(Count(s.Log(), "devices.txt line "), 20u);
       EXPECT_LT(Count(s.Log(), "\n"), 100u);
     }},
    {"ADeletedWebFolderIsInstalledAgain", false, [](const Site&) {},
     [](const Site& s, HostProcess& host) {
       const fs::path folder = s.root / "html" / "Corvane";
       auto before = host.Client().Get("/Corvane/led-red.gif");
       ASSERT_TRUE(before);
       ASSERT_EQ(before->status, 200);
       fs::remove_all(folder);
       // Replies that fail or differ while the folder is being restored are just tried again; the
       // case needs the same image back in time.
       ASSERT_TRUE(Eventually([&] {
         auto res = host.Client().Get("/Corvane/led-red.gif");
         return res && res->status == 200 && res->body == before->body;
       })) << s.Log();
       EXPECT_TRUE(fs::exists(folder / "styleNoBody.css"));
       EXPECT_EQ(Count(s.Log(), "The plug-in's web folder " + folder.string() + " was missing: installed "), 1u);
     }},
    {"APageLeftOpenAcrossARestartGetsEveryCell", false, [](const Site&) {},
     [](const Site& s, HostProcess& host) {
       static const std::regex seen_field(R"(name='Seen' value='(\d+)')");
       static const std::regex led(R"(<img name='I\d+')");
       auto screen = host.Client().Get("/Corvane/Corvane.asp?ClientAction=xx");
       ASSERT_TRUE(screen);
       std::smatch m;
       ASSERT_TRUE(std::regex_search(screen->body, m, seen_field)) << screen->body;
       const std::string seen = m[1];
       const auto cells = std::distance(std::sregex_iterator(screen->body.begin(), screen->body.end(), led),
                                        std::sregex_iterator());
       // With more than two cells, a poll that sent only the results of the two commands below
       // would fall short of the count.
       ASSERT_GT(cells, 2);
       // Reaps the first host, so the Stop in the test body later returns the status stored now.
       host.Stop();
       fs::remove(s.root.parent_path() / "console.txt");  // so the new run's address is the one read
       HostProcess again(s.root, false);
       // Another page opens in the new run, which switches a device twice, so
       // that it has numbers of its own.
       ASSERT_TRUE(again.Client().Get("/Corvane/Corvane.asp?ClientAction=xx"));
       for (const char* command : {"off", "on"}) {
         auto ctrl = again.Client().Get(std::string("/ctrl?device=A1&command=") + command);
         ASSERT_TRUE(ctrl);
       }
       // `seen` comes from the run that has ended, so the new run must send each cell, one ".src="
       // apiece.
       auto poll = again.Client().Get("/Corvane/Corvane.asp?ClientAction=y&Seen=" + seen);
       ASSERT_TRUE(poll);
       EXPECT_EQ(static_cast<long>(Count(poll->body, ".src=")), cells) << poll->body;
     }},
};

class HostFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HostFaultTest, RefusesOrRecovers) {
  const FaultCase& c = GetParam();
  // Declared before the host, so it is destroyed after it: the folder goes only when the process
  // has stopped.
  TempFolder dir;
  Site site{dir.path() / "site"};
  fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", site.root, fs::copy_options::recursive);
  c.before_start(site);
  std::unique_ptr<HostProcess> host;
  try {
    host = std::make_unique<HostProcess>(site.root, c.needs_unreadable_files);
  } catch (const std::exception& e) {
    // Only root ever gets here for want of a capability; anyone else reads
    // a mode-000 file as the system refuses it.
    if (c.needs_unreadable_files && host == nullptr && geteuid() == 0 &&
        std::string(e.what()).find("exit " + std::to_string(kCannotDropCapabilities)) != std::string::npos) {
      // Skipping returns from the test, so the failure below is left for all other start errors.
      GTEST_SKIP() << "running as root without the right to drop CAP_DAC_OVERRIDE, so mode 000 cannot be made "
                      "unreadable here (the injected read failures of ini_file_test stand in)";
    }
    FAIL() << e.what();
  }
  c.act_and_check(site, *host);
  // Runs even after a failed ASSERT in the callback, which leaves only the callback.
  EXPECT_EQ(host->Stop(), 0) << host->Console();
}

INSTANTIATE_TEST_SUITE_P(Loopback, HostFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvane::host

#endif
