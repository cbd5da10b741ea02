// A fake host for the web server tests: a plug-in whose DeviceGridAsp runs a
// function the test sets, a web root in a temporary folder, devices whose
// ExecX10 is recorded, and an in-memory log.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "automation/dispatch.h"
#include "host/host_services.h"
#include "host/host_test_util.h"
#include "host/web_server.h"

namespace corvane::host::testing {

namespace fs = std::filesystem;
using automation::Args;
using automation::Variant;

// Text of a value for comparisons: "<Empty>" tells an absent value apart
// from an empty one.
inline std::string Show(const Variant& v) { return v.IsEmpty() ? "<Empty>" : v.ToString(); }

class FakeServices : public HostServices {
 public:
  using Page = std::function<Variant(const Variant& request, const Variant& response)>;

  explicit FakeServices(fs::path web_root) : web_root_(std::move(web_root)) {
    auto plugin = automation::MakeRef<automation::FunctionObject>("hspi");
    plugin->On("DeviceGridAsp", [this](Args a) -> Variant {
      automation::ExpectArgs(a, 2);
      ++page_calls;
      return page ? page(a[0], a[1]) : Variant("");
    });
    plugin_ = Variant(plugin);
  }

  // What DeviceGridAsp answers.
  Page page;
  std::atomic<int> page_calls{0};
  std::vector<DeviceView> devices;
  std::vector<std::tuple<std::string, std::string, int16_t>> execs;
  std::vector<HostLogEntry> log;

  void RunOnApartment(const std::function<void()>& work) override {
    std::lock_guard lock(apartment_);
    in_apartment_ = true;
    try {
      work();
    } catch (...) {
      in_apartment_ = false;
      throw;
    }
    in_apartment_ = false;
  }
  Variant Plugin() override {
    if (!in_apartment_) throw std::logic_error("Plugin() outside the apartment");
    return plugin_;
  }
  fs::path WebRoot() override { return web_root_; }
  std::vector<DeviceView> Devices() override {
    std::lock_guard lock(data_);
    return devices;
  }
  void ExecX10(const std::string& code, const std::string& command, int16_t level) override {
    std::lock_guard lock(data_);
    for (auto& d : devices) {
      if (d.house_code + d.unit_code != code) continue;
      if (command == "on") {
        d.status = 2;
      } else if (command == "off") {
        d.status = 3;
      } else if (command == "dim") {
        d.status = 4;
        d.level = level;
      } else {
        throw automation::Error(automation::err::kInvalidProcedureCall, "Unknown command " + command);
      }
      execs.emplace_back(code, command, level);
      return;
    }
    throw automation::Error(automation::err::kInvalidProcedureCall, "Unknown device " + code);
  }
  std::vector<HostLogEntry> RecentLog(size_t max_entries) override {
    std::lock_guard lock(data_);
    size_t from = log.size() > max_entries ? log.size() - max_entries : 0;
    return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
  }
  void WriteLog(const std::string& type, const std::string& text) override {
    std::lock_guard lock(data_);
    log.push_back({"2024-01-01 12:00:00", type, text});
  }
  std::string LogText() {
    std::lock_guard lock(data_);
    std::string all;
    for (const auto& e : log) all += e.type + ": " + e.text + "\n";
    return all;
  }

 private:
  fs::path web_root_;
  Variant plugin_;
  std::mutex apartment_;
  std::mutex data_;
  bool in_apartment_ = false;
};

// A started server on 127.0.0.1 and a client that sends paths unchanged.
struct ServerUnderTest {
  ServerUnderTest(FakeServices& services, WebServerOptions options = {}) : server(services, [&] {
    options.port = 0;
    return options;
  }()) {
    port = server.Start();
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_url_encode(false);
    c.set_keep_alive(false);
    return c;
  }
  WebServer server;
  int port = 0;
};

}  // namespace corvane::host::testing
