// A fake host for the web server tests: an apartment loop, a plug-in whose
// DeviceGridAsp runs a function the test sets, a web root in a temporary folder, devices whose
// ExecX10 is recorded, and an in-memory log.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
#include "host/apartment.h"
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

  void RunOnApartment(const std::function<void()>& work) override { apartment_.Run(work); }
  boost::asio::io_context& EventLoop() override { return apartment_.Loop(); }
  void WhenReady(std::function<void()> start) override { apartment_.Post(std::move(start)); }
  Variant Plugin() override {
    if (!apartment_.OnApartmentThread()) throw std::logic_error("Plugin() outside the apartment");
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
  std::mutex data_;
  // Last: its loop runs the server's work that uses the rest.
  Apartment apartment_;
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

// A plain TCP client for what an HTTP client library will not send: slow,
// oversized or malformed requests, many connections, other source addresses.
class RawClient {
 public:
  // Connects to 127.0.0.1:port from `from` (any 127.x.y.z address is this
  // machine too). Check ok() before use.
  explicit RawClient(int port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool ok() const { return fd_ >= 0; }
  // False when the server has closed the connection.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // What arrives within `wait` (until the server closes, or until the text
  // holds `enough` when that is given).
  std::string Receive(std::chrono::milliseconds wait, std::string_view enough = {}) {
    auto end = std::chrono::steady_clock::now() + wait;
    while (true) {
      if (!enough.empty() && received_.find(enough) != std::string::npos) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[8192];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(chunk, static_cast<size_t>(n));
    }
    return received_;
  }
  // Whether the server closed the connection (seen by Receive).
  bool closed() const { return closed_; }
  // The status code of the first answer received, 0 when none.
  int Status() const {
    if (received_.rfind("HTTP/1.", 0) != 0 || received_.size() < 12) return 0;
    return std::atoi(received_.c_str() + 9);
  }

 private:
  int fd_ = -1;
  std::string received_;
  bool closed_ = false;
};

}  // namespace corvane::host::testing
