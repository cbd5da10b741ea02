// A TCP connection to the mochad daemon, on an event loop the host hands in.
//
// The client connects to host:port and connects again whenever the attempt
// is refused or takes too long, the connection fails or closes, or the daemon
// stops answering; between tries it waits `retry_min`, doubling up to
// `retry_max`, and back to `retry_min` only once a connection has stood for
// `retry_max` (a daemon that takes connections and drops them, even after a
// line, is not tried in a tight loop). The daemon
// sends every command it carries out back to all of its clients ("Tx ..."),
// so a command with no line back within `answer_timeout` means the daemon
// has locked up: the connection is dropped and made again. A daemon that
// locks up while nothing is sent is found at the next command.
//
// Each line goes out whole in a write of its own, one after the other: the
// daemon reads every client into one small shared line buffer. An incoming
// line longer than kMaxLine bytes is no protocol: the connection is dropped.
//
// Use it on the loop's thread only (Connected also elsewhere). Handlers are
// not called after Stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace corvane::host::backends {

struct MochadSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 1099;
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds answer_timeout{5000};
  std::chrono::milliseconds retry_min{1000};
  std::chrono::milliseconds retry_max{60000};
};

class MochadClient {
 public:
  static constexpr size_t kMaxLine = 1024;

  struct Handlers {
    std::function<void()> connected;
    std::function<void(std::string_view line)> line;  // without its line break
    // A try failed or the connection ended; the next try is scheduled.
    std::function<void(const std::string& why)> lost;
  };

  MochadClient(boost::asio::io_context& io, MochadSettings settings, Handlers handlers);
  ~MochadClient();
  MochadClient(const MochadClient&) = delete;
  MochadClient& operator=(const MochadClient&) = delete;

  void Start();
  void Stop();

  bool Connected() const;  // from any thread
  // Queues one line (ending in "\n"); false when there is no connection.
  // With `expect_answer`, a line from the daemon must follow in time.
  bool Send(std::string line, bool expect_answer);

  // "connected since 14:02:11" or "not connected (Connection refused), next
  // try in 4 s"; the daemon's address is not part of it.
  std::string Describe() const;
  const MochadSettings& settings() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace corvane::host::backends
