// The device page through DeviceGridAsp on the reference host's own objects
// (the demo site, its menu database and INI files, the host's request and
// response objects), once with the built-in chrome and once with
// "Compatibility" on, where every request runs the site's include scripts
// in the script engine: a full screen ("xx") and a poll ("x").
// `DevicePage/AcrossTheBoundary...` load the plug-in library itself, as
// corvane-host does, so the page crosses the C boundary; each request ends
// with the page's text taken as the host's answer body takes it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "automation/dispatch.h"
#include "host/asp_objects.h"
#include "host/host_core.h"
#include "host/web_request.h"
#include "platform/platform.h"
#include "script/script_control.h"
#include "shell/hspi.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The demo site in a temporary folder, its menu database made, the chosen
// chrome set in Corvane.ini, and the host started with the plug-in.
class DemoHost {
 public:
  // `library`: load the plug-in from its shared library instead of linking it.
  // `every_device`: the device list holds every code the host takes (1,584).
  explicit DemoHost(bool compatibility, bool library = false, bool every_device = false) {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-compat-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site", root_, fs::copy_options::recursive);
    sqlite3* db = nullptr;
    sqlite3_open((root_ / "config" / "menus.db").c_str(), &db);
    sqlite3_exec(db, ReadFile(root_ / "config" / "menus.sql").c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (every_device) {
      std::ofstream list(root_ / "config" / "devices.txt");
      for (char house = 'A'; house <= 'P'; ++house)
        for (int unit = 1; unit <= 99; ++unit)
          list << house << unit << " | yes | " << (unit % 3 == 0 ? "on" : "off") << " | Room " << unit
               << " | Lamp " << house << unit << "\n";
    }
    std::ofstream(root_ / "config" / "Corvane.ini")
        << "[General]\nCompatibility=" << (compatibility ? 1 : 0)
        << "\nShowInMenu=1\nServer=127.0.0.1\nBackground=black\nRefresh=3\n";
    // A site's files are long unchanged: kept texts are trusted only two
    // seconds after a file's last change.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    script::RegisterScriptControl();
    // Relative data sources ("config\menus.db") are found from the site.
    platform::SetSiteFolder(root_.string());
    host::HostOptions options;
    options.site = root_;
    options.web_dir = fs::path(CORVANE_SOURCE_DIR) / "web";
    options.watch_interval = std::chrono::milliseconds(0);
    options.console = nullptr;
#ifdef CORVANE_PLUGIN_PATH
    if (library) options.plugin = CORVANE_PLUGIN_PATH;
#endif
    core_ = std::make_unique<host::HostCore>(options);
    if (library)
      core_->StartPlugin(8080);
    else
      core_->StartPlugin(8080, Variant(automation::MakeRef<hspi>(state_)));
  }
  ~DemoHost() {
    core_->Shutdown();
    core_.reset();
    fs::remove_all(root_);
  }

  // The request object of a device page request with `action`.
  static Variant Request(const std::string& action) {
    host::Request message{boost::beast::http::verb::get, "/Corvane/Corvane.asp?ClientAction=" + action, 11};
    message.set(boost::beast::http::field::host, "127.0.0.1:8080");
    message.set(boost::beast::http::field::user_agent, "Mozilla/5.0");
    auto request = std::make_shared<host::WebRequest>(message, host::Peer{"127.0.0.1", 0, "127.0.0.1", 8080});
    request->TakeMessage(std::move(message));
    return host::MakeAspRequest(host::AspRequestData{std::move(request), ""});
  }

  // One request of the device page; returns its text. `whole_start`: the
  // chrome's start runs whole, as without the start kept between requests.
  std::string Page(const std::string& action, bool whole_start = false) {
    Variant request = Request(action);
    Variant response = host::MakeAspResponse(std::make_shared<host::AspResponseState>());
    std::string page;
    core_->RunOnApartment([&] {
      if (whole_start) state_.kept_start.reset();
      page = automation::Call(core_->Plugin(), "DeviceGridAsp", request, response).ToString();
    });
    return page;
  }

  // The same request, the page's text taken as the web server takes it
  // for its answer; returns its length.
  size_t PageTaken(const std::string& action) {
    Variant request = Request(action);
    Variant response = host::MakeAspResponse(std::make_shared<host::AspResponseState>());
    size_t length = 0;
    core_->RunOnApartment([&] {
      automation::MallocText text = automation::Call(core_->Plugin(), "DeviceGridAsp", request, response).TakeMallocText();
      length = text.size();
      benchmark::DoNotOptimize(text.data());
    });
    return length;
  }

  // `count` requests of the device page one after the other on the host's
  // loop thread, as the web server runs them there: one hand-off to the
  // loop for all of them. Returns the last page's length.
  size_t PagesOnLoop(const std::string& action, int count) {
    size_t length = 0;
    core_->RunOnApartment([&] {
      for (int i = 0; i < count; ++i) {
        Variant request = Request(action);
        Variant response = host::MakeAspResponse(std::make_shared<host::AspResponseState>());
        length = automation::Call(core_->Plugin(), "DeviceGridAsp", request, response).ToString().size();
        benchmark::DoNotOptimize(length);
      }
    });
    return length;
  }

  // The first entry the plug-in logged as a failure ("" when none).
  std::string Failure() {
    for (const auto& e : core_->RecentLog(1000))
      if (e.type == "Corvane" && e.text.find(" Line ") != std::string::npos) return e.text;
    return {};
  }

 private:
  fs::path root_;
  PluginState state_;
  std::unique_ptr<host::HostCore> core_;
};

void DevicePage(benchmark::State& state, bool compatibility, const char* action, bool whole_start = false) {
  DemoHost host(compatibility);
  // The first page loads the scripts; it shows the client found in the
  // menu database either way.
  if (host.Page("xx").find("<b>User:</b> Owner") == std::string::npos) state.SkipWithError("no user on the page");
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = host.Page(action, whole_start).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  if (std::string failure = host.Failure(); !failure.empty()) state.SkipWithError(failure.c_str());
}

// The same pages a hundred at a time on the loop thread: the figure without
// the hand-off from the benchmark's thread that each DevicePage iteration
// pays and the web server does not. `page` is the time of one page.
void DevicePageOnLoop(benchmark::State& state, const char* action) {
  constexpr int kPages = 100;
  DemoHost host(false);
  if (host.Page("xx").find("<b>User:</b> Owner") == std::string::npos) state.SkipWithError("no user on the page");
  size_t bytes = 0;
  for (auto _ : state) bytes = host.PagesOnLoop(action, kPages);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["page"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (std::string failure = host.Failure(); !failure.empty()) state.SkipWithError(failure.c_str());
}

// The page through the plug-in's library and across the C boundary, and the
// same with the plug-in linked in, both taken as the answer's body.
void DevicePageTaken(benchmark::State& state, bool library, const char* action, bool every_device = false) {
#ifndef CORVANE_PLUGIN_PATH
  if (library) {
    state.SkipWithError("built without the plug-in library");
    return;
  }
#endif
  DemoHost host(false, library, every_device);
  if (host.Page("xx").find("<b>User:</b> Owner") == std::string::npos) state.SkipWithError("no user on the page");
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = host.PageTaken(action);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  if (std::string failure = host.Failure(); !failure.empty()) state.SkipWithError(failure.c_str());
}

BENCHMARK_CAPTURE(DevicePageTaken, AcrossTheBoundaryFullScreen, true, "xx")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePageTaken, LinkedInFullScreen, false, "xx")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePageTaken, AcrossTheBoundaryFullScreen1584, true, "xx", true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePageTaken, LinkedInFullScreen1584, false, "xx", true)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePageTaken, AcrossTheBoundaryPoll, true, "x")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePage, BuiltInFullScreen, false, "xx")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePage, CompatibilityFullScreen, true, "xx")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePage, BuiltInPoll, false, "x")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePage, BuiltInPollWholeStart, false, "x", true)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePage, BuiltInFullScreenWholeStart, false, "xx", true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePage, CompatibilityPoll, true, "x")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePageOnLoop, BuiltInFullScreen, "xx")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DevicePageOnLoop, BuiltInPoll, "x")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
