// corvane-host: the reference host. Loads hspi_Corvane.so, serves its device
// page and the site's html/ folder, and simulates the devices of the site's
// device list until it receives SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_core.h"
#include "host/time_zone.h"
#include "host/web_server.h"

namespace fs = std::filesystem;
using corvane::host::HostCore;
using corvane::host::HostOptions;
using corvane::host::WebServer;
using corvane::host::WebServerOptions;

namespace {

fs::path ExecutablePath(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) exe = fs::absolute(argv0, ec);
  return exe;
}

// Every connection holds a file descriptor: allow as many as the system lets
// this process have.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  // Every thread inherits this mask, so the two stop signals reach only the
  // sigwait below, outside any handler (nothing runs in signal context).
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();

  const fs::path exe = ExecutablePath(argv[0]);
  std::string site;
  std::string bind = "127.0.0.1";
  int port = 8080;
  std::string plugin = (exe.parent_path() / "hspi_Corvane.so").string();
  std::string web = corvane::host::DefaultWebDir(exe).string();
  std::string users;
  std::vector<std::string> host_names;

  CLI::App app{"Corvane's reference host: loads the plug-in and serves its device grid from a site folder."};
  app.add_option("--site", site, "The site folder (config/, html/, logs/)")->required();
  app.add_option("--port", port, "Port to serve on (0: any free port)")->capture_default_str()->check(CLI::Range(0, 65535));
  app.add_option("--bind", bind, "Address to listen on")->capture_default_str();
  app.add_option("--plugin", plugin, "The plug-in library")->capture_default_str();
  app.add_option("--web", web, "The project's web/ folder (LED images, stylesheet)")->capture_default_str();
  app.add_option("--users", users, "Users file: enables HTTP Basic authentication");
  app.add_option("--host-name", host_names,
                 "Another name the host answers to in the Host header (besides the bind address and localhost); "
                 "may be given more than once");
  CLI11_PARSE(app, argc, argv);

  // The plug-in's stand-ins (registry store, relative database paths) find
  // the site folder here; no other thread runs yet.
  std::error_code ec;
  setenv("CORVANE_SITE", fs::absolute(site, ec).c_str(), 1);
  // Every local time of the process (the plug-in's too) is of the site's
  // time zone; set before any other thread runs.
  const std::string time_zone = corvane::host::UseSiteTimeZone(fs::path(site) / "config");

  HostOptions options;
  options.site = site;
  options.plugin = plugin;
  options.web_dir = web;
  options.bind_address = bind;

  try {
    HostCore core(options);
    if (!time_zone.empty()) core.WriteLog("Host", time_zone);
    WebServerOptions web_options;
    web_options.bind_address = bind;
    web_options.port = port;
    web_options.users_file = users;
    web_options.host_names = host_names;
    WebServer server(core, web_options);
    const int actual = server.Start();
    try {
      core.StartPlugin(actual);
    } catch (const std::exception& e) {
      core.WriteLog("Host", std::string("The plug-in could not be started: ") + e.what());
      server.Stop();
      core.Shutdown();
      return 1;
    }
    if (const std::string line = corvane::host::EveryClientOnlyLooks(core.ini(), !users.empty()); !line.empty())
      core.WriteLog("Host", line);
    std::printf("Corvane is served at %s\n(Ctrl+C stops the host)\n", core.PageAddress().c_str());
    std::fflush(stdout);

    int signal_number = 0;
    while (sigwait(&stop_signals, &signal_number) != 0) {
    }
    core.WriteLog("Host", std::string("Stopping on ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM"));
    server.Stop();
    core.Shutdown();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-host: %s\n", e.what());
    return 1;
  }
}
