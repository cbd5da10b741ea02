// The reference host's HTTP server as a client meets it: any bytes sent on a
// connection (then the sending side closed) get well-formed answers, or
// none, and the connection ends; the server keeps answering the next client.
// The device page answers with the query string it was given; the web root
// holds one file; the log keeps its newest entries as the host's does.
//
// The target waits for the server to close without a bound of its own: an
// input the server never finishes with is a hang, which libFuzzer's -timeout
// reports (scripts/fuzz gives 10 s, against the server's 500-ms timeouts).
//
// Input: the bytes of one connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "host/host_log.h"
#include "host/web_fakes.h"

namespace {

using namespace corvane::host;
using namespace corvane::host::testing;

// The fake host with the host's own bounded log: the log the fuzzing writes
// (refused and failed requests) stays as long as on a running host, so that
// /elog answers in the same time at the first run and the millionth.
class Services : public FakeServices {
 public:
  using FakeServices::FakeServices;
  std::vector<HostLogEntry> RecentLog(size_t max_entries) override { return log_.Recent(max_entries); }
  void WriteLog(const std::string& type, const std::string& text) override { log_.Write(type, text); }

 private:
  HostLog log_{{}, nullptr};
};

struct World {
  World() : services(root.path()) {
    std::filesystem::create_directories(root.path() / "Corvane");
    std::ofstream(root.path() / "Corvane" / "led-green.gif") << "GIF89a";
    services.page = [](const Variant& request, const Variant&) {
      return Variant("<p>" + corvane::automation::Call(request, "ServerVariables", "QUERY_STRING").ToString());
    };
    WebServerOptions options;
    options.head_timeout = std::chrono::milliseconds(500);
    options.body_timeout = std::chrono::milliseconds(500);
    options.idle_timeout = std::chrono::milliseconds(500);
    server = std::make_unique<ServerUnderTest>(services, options);
  }
  TempFolder root;
  Services services;
  std::unique_ptr<ServerUnderTest> server;
};

World& TheWorld() {
  static World* world = new World();  // lives until the process ends
  return *world;
}

// Sends the bytes on a new connection, closes the sending side and reads
// until the server closes the connection; returns what arrived.
std::string Exchange(int port, std::string_view bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  // libFuzzer's timer signal can interrupt a call: connect then goes on by
  // itself and is waited for; send and recv are repeated.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    FUZZ_CHECK(errno == EINTR, std::strerror(errno));
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0) FUZZ_CHECK(errno == EINTR, std::strerror(errno));
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    FUZZ_CHECK(error == 0, std::strerror(error));
  }
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server closed early: what it sent is still read
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  std::string received;
  while (true) {
    char chunk[8192];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return received;
}

// The received text starts with a status line (of the request's version),
// of no server error.
void CheckAnswer(const std::string& received) {
  if (received.empty()) return;
  FUZZ_CHECK(received.rfind("HTTP/1.1 ", 0) == 0 || received.rfind("HTTP/1.0 ", 0) == 0, received.substr(0, 200));
  int status = std::atoi(received.c_str() + 9);
  FUZZ_CHECK(status >= 100 && status <= 599 && status != 500, received.substr(0, 200));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  CheckAnswer(Exchange(w.server->port, std::string_view(reinterpret_cast<const char*>(data), size)));
  static int runs = 0;
  if (++runs % 256 == 0) {
    std::string page =
        Exchange(w.server->port, "GET /Corvane/Corvane.asp?ClientAction=y HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    FUZZ_CHECK(page.rfind("HTTP/1.1 200", 0) == 0, page.substr(0, 200));
  }
  return 0;
}
