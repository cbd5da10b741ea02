// The reference host's HTTP server as a client meets it: any bytes sent on a
// connection (then the sending side closed) get well-formed answers, or
// none, and the connection ends; the server keeps answering the next client.
// The device page answers with the query string it was given; the web root
// holds one file.
//
// Input: the bytes of one connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "fuzz_input.h"
#include "host/web_fakes.h"

namespace {

using namespace corvane::host;
using namespace corvane::host::testing;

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
  FakeServices services;
  std::unique_ptr<ServerUnderTest> server;
};

World& TheWorld() {
  static World* world = new World();  // lives until the process ends
  return *world;
}

// Sends the bytes on a new connection, closes the sending side and reads
// until the server closes (true) or `wait` has passed (false).
bool Exchange(int port, std::string_view bytes, std::string& received, std::chrono::milliseconds wait) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0);
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) break;  // the server closed early: what it sent is still read
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  auto end = std::chrono::steady_clock::now() + wait;
  bool closed = false;
  while (!closed) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[8192];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) closed = true;
    else received.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return closed;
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
  std::string received;
  bool closed = Exchange(w.server->port, std::string_view(reinterpret_cast<const char*>(data), size), received,
                         std::chrono::milliseconds(3000));
  FUZZ_CHECK(closed, "the connection stayed open");
  CheckAnswer(received);
  static int runs = 0;
  if (++runs % 256 == 0) {
    std::string page;
    Exchange(w.server->port, "GET /Corvane/Corvane.asp?ClientAction=y HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", page,
             std::chrono::milliseconds(3000));
    FUZZ_CHECK(page.rfind("HTTP/1.1 200", 0) == 0, page.substr(0, 200));
  }
  return 0;
}
