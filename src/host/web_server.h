// The reference host's web server: the plug-in's page, the host's own small
// pages and the static files of the site's html/ folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/host_services.h"

namespace corvane::host {

struct WebServerOptions {
  std::string bind_address = "127.0.0.1";
  int port = 8080;  // 0: any free port
  // Users file for HTTP Basic authentication; empty: no authentication.
  std::filesystem::path users_file;
};

class WebServer {
 public:
  WebServer(HostServices& services, WebServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and starts serving on background threads. Returns the bound port;
  // throws std::runtime_error when the address cannot be bound.
  int Start();
  // Stops serving and waits for the worker threads.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::host
