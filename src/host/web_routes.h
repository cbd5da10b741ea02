// Where a request goes, once its connection has read it within the limits:
//
//   1. refused when its Host header names no name of this host (403), or when
//      the browser says another site sent a request that changes something
//      (403);
//   2. with a users file, its login checked (on the hashing pool when the
//      password is new; 401 without one). Failed logins are logged with the
//      client's address, and an address that failed too often is refused
//      for a while (429). The pool takes the addresses waiting in turn, so a
//      login from one address never waits behind another's queue of guesses;
//   3. then by path: the device page to the plug-in (web_device_page.h), the
//      host's own pages and the chrome's links (host_pages.h), anything else
//      to the static files of the site's html/ folder (web_static.h).
//
// The router is the server's route (web_connection.h); it runs on the event
// loop.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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
  // A password to check, waiting its address's turn on the hashing pool.
  struct PendingLogin {
    std::shared_ptr<Connection> connection;
    std::string authorization;
  };
  // Whether a Host header value names one of own_names_.
  bool OwnName(const std::string& host);
  // Starts checks while the pool has room, an address at a time in turn.
  void StartChecks();
  void Checked(const std::shared_ptr<Connection>& c, const std::string& authorization,
               const std::optional<std::string>& user);
  // The 429 answer to a login from an address that failed too often.
  Response Refused(unsigned version, int seconds) const;
  // The rest, once the login (if any) is known.
  void Finish(const std::shared_ptr<Connection>& c, const std::optional<std::string>& user);
  // The answer, or nothing when it has been given already (a page whose head
  // the connection writes without an answer object).
  std::optional<Response> Answer(const std::shared_ptr<Connection>& c, const std::shared_ptr<const WebRequest>& request,
                                 const std::string& user);
  // A refusal for a request that the browser says another site sent, when
  // it would change something; nothing otherwise.
  std::optional<Response> CrossSiteRefusal(const WebRequest& request);

  HostServices& services_;
  const WebServerOptions options_;
  std::vector<std::string> own_names_;
  std::string own_name_seen_;  // the last Host header value found among own_names_
  std::unique_ptr<BasicAuthenticator> auth_;
  std::unique_ptr<boost::asio::thread_pool> hashing_;  // password checks, off the loop
  LoginThrottle throttle_;
  std::unordered_map<std::string, std::deque<PendingLogin>> waiting_;  // by client address
  std::deque<std::string> turns_;  // the addresses in waiting_, in the order of their turns
  int checking_ = 0;               // checks running on the pool
  StaticFiles static_files_;
};

}  // namespace corvane::host
