// Where a request goes, once its connection has read it within the limits:
//
//   1. refused when its Host header names no name of this host (403), or when
//      the browser says another site sent a request that changes something
//      (403);
//   2. with a users file, its login checked (on the hashing pool when the
//      password is new; 401 without one);
//   3. then by path: the device page to the plug-in (web_device_page.h), the
//      host's own pages and the chrome's links (host_pages.h), anything else
//      to the static files of the site's html/ folder (web_static.h).
//
// The router is the server's route (web_connection.h); it runs on the event
// loop.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/auth.h"
#include "host/web_connection.h"
#include "host/web_static.h"

namespace corvane::host {

class Router : public std::enable_shared_from_this<Router> {
 public:
  Router(HostServices& services, WebServerOptions options);
  ~Router();

  // Reads the users file (if any) and starts the hashing pool.
  void Prepare();
  // Waits for the password checks still running.
  void JoinHashing();

  // Answers the connection's request, now or once its password is checked.
  void Serve(const std::shared_ptr<Connection>& c);

 private:
  // The rest, once the login (if any) is known.
  void Finish(const std::shared_ptr<Connection>& c, const std::optional<std::string>& user);
  Response Answer(const std::shared_ptr<const WebRequest>& request, const std::string& user);
  // A refusal for a request that the browser says another site sent, when
  // it would change something; nothing otherwise.
  std::optional<Response> CrossSiteRefusal(const WebRequest& request);

  HostServices& services_;
  const WebServerOptions options_;
  std::vector<std::string> own_names_;
  std::unique_ptr<BasicAuthenticator> auth_;
  std::unique_ptr<boost::asio::thread_pool> hashing_;  // password checks, off the loop
  StaticFiles static_files_;
};

}  // namespace corvane::host
