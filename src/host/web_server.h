// The reference host's web server: the plug-in's page, the host's own small
// pages and the static files of the site's html/ folder.
//
// It runs on the apartment's event loop: each connection is read, answered
// and written there without blocking, and a request for the device page
// calls the plug-in directly. Only password hashing runs elsewhere, on a
// small pool of threads whose results come back to the loop.
//
// Limits (each answered with its status, the connection then closed):
//   the request head must arrive within `head_timeout` of its first byte (408);
//   a body within `body_timeout` of the end of the head (408);
//   the request target at most `max_target_bytes` (414), the whole head at
//   most `max_head_bytes` (431; 414 when the request line alone is longer),
//   at most `max_header_fields` header lines (431);
//   a body at most `max_body_bytes` (413);
//   at most `max_fields` fields in the query (414) and in a posted form
//   (413), at most `max_cookies` cookies (431);
//   one Host header (400); a Transfer-Encoding only as a final "chunked" in
//   HTTP/1.1, without a Content-Length (400; 501 for other codings before
//   it), since a body whose end is not known could hide a second request;
//   a kept-alive connection waits `idle_timeout` for its next request, an
//   answer that the client does not read is dropped after `write_timeout`;
//   at most `max_client_connections` connections per client address and
//   `max_connections` in all: beyond them a new connection gets a 503 and
//   is closed, while those already open are served.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace corvane::host {

struct WebServerOptions {
  std::string bind_address = "127.0.0.1";
  int port = 8080;  // 0: any free port
  // Users file for HTTP Basic authentication; empty: no authentication.
  std::filesystem::path users_file;
  // Names the Host header may give besides the bind address, the address a
  // connection arrived at and "localhost".
  std::vector<std::string> host_names;
  // With a users file: after this many failed logins in a row from one
  // address, its further logins are refused (429) for `failed_login_pause`,
  // twice as long after each further refusal.
  int max_failed_logins = 10;
  std::chrono::seconds failed_login_pause{60};

  std::chrono::milliseconds head_timeout{5000};
  std::chrono::milliseconds body_timeout{10000};
  std::chrono::milliseconds idle_timeout{10000};
  std::chrono::milliseconds write_timeout{10000};
  size_t max_target_bytes = 4096;
  size_t max_head_bytes = 16384;
  size_t max_header_fields = 100;
  size_t max_body_bytes = 1 << 20;
  // Fields of the query, and of a posted form (each), and cookies of the
  // Cookie header: beyond them a request is answered 414, 413 and 431.
  size_t max_fields = 1000;
  size_t max_cookies = 200;
  int max_client_connections = 1024;
  int max_connections = 16384;
};

class WebServer {
 public:
  WebServer(HostServices& services, WebServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and listens; connections are taken once the host is ready (see
  // HostServices::WhenReady). Returns the bound port; throws
  // std::runtime_error with the system's reason when the address cannot be
  // bound. Not on the apartment thread.
  int Start();
  // Closes the listening socket and every connection and waits for them.
  // Not on the apartment thread.
  void Stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace corvane::host
