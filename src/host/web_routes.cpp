#include "host/web_routes.h"

#include <boost/asio/post.hpp>

#include "automation/object.h"
#include "host/host_pages.h"
#include "host/request_guard.h"
#include "host/web_device_page.h"

namespace corvane::host {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using automation::EqualsNoCase;

namespace {

// A /ctrl request that switches a device (or a house code), with the fields
// it carries.
bool IsCtrlCommand(const std::string& path, const FieldList& params) {
  return IsHostPagePath(path) && EqualsNoCase(path.substr(0, 5), "/ctrl") &&
         (params.Get("device") || params.Get("house") || params.Get("command"));
}

// What a /ctrl command does, for the "Unauthorized" line: "switch A3 on",
// "switch house A all_units_off".
std::string CtrlCommandText(const FieldList& params) {
  const std::string command = params.Get("command").value_or("");
  if (auto house = params.Get("house"); house && !params.Get("device"))
    return "switch house " + *house + " " + command;
  return "switch " + params.Get("device").value_or("") + " " + command;
}
// Password checks at once: the hashing pool's threads.
constexpr int kHashers = 2;

}  // namespace

Router::Router(HostServices& host_services, WebServerOptions server_options)
    : services_(host_services), options_(std::move(server_options)),
      throttle_(options_.max_failed_logins, options_.failed_login_pause) {}

Router::~Router() = default;

void Router::Prepare() {
  if (!options_.users_file.empty()) {
    auth_ = std::make_unique<BasicAuthenticator>(options_.users_file);
    if (auth_->FileIsOpenToOthers())
      services_.WriteLog(kWebLogType, "The users file " + options_.users_file.string() +
                                       " can be read by other users; chmod 600 it.");
    hashing_ = std::make_unique<asio::thread_pool>(kHashers);
  }
  own_names_ = options_.host_names;
  own_names_.push_back("localhost");
  own_names_.push_back(options_.bind_address);
}

void Router::JoinHashing() {
  if (hashing_) hashing_->join();
}

void Router::Serve(const std::shared_ptr<Connection>& c) {
  // Held here: the request object goes once the answer is given.
  const std::shared_ptr<const WebRequest> request = c->request();
  const Request& req = request->message;
  const unsigned version = req.version();
  auto reply = [&](Response res) { c->Reply(std::move(res), req.keep_alive()); };
  try {
    std::string_view target = request->target;
    if (target.empty() || (target.front() != '/' && target.front() != '\\')) {
      reply(PlainStatus(version, 400, "the request target must be a path"));
      return;
    }
    // The host answers only to its own names (DNS rebinding gets nowhere).
    const auto& host = request->host;
    if (host ? !OwnName(*host) && !IsOwnHost(*host, {request->peer.local_addr}) : version >= 11) {
      std::string shown = host ? ForLog(*host) : std::string("(none)");
      services_.WriteLog(kWebLogType, "Refused a request for the host name " + shown + " from " + request->peer.client +
                                       ": " + std::string(req.method_string()) + " " + ForLog(req.target()));
      reply(PlainStatus(version, 403, "this host does not answer to the name " + shown));
      return;
    }
    if (auto refused = CrossSiteRefusal(*request)) {
      reply(std::move(*refused));
      return;
    }
    if (!auth_) {
      Finish(c, std::string());
      return;
    }
    std::string authorization = HeaderText(req, http::field::authorization);
    if (auto known = auth_->Remembered(authorization)) {
      Finish(c, *known);
      return;
    }
    if (int seconds = throttle_.RefusedFor(request->peer.client, std::chrono::steady_clock::now())) {
      reply(Refused(version, seconds));
      return;
    }
    // A password to hash: on the pool, in the address's turn.
    auto [queue, first] = waiting_.try_emplace(request->peer.client);
    if (first) turns_.push_back(request->peer.client);
    queue->second.push_back(PendingLogin{c, std::move(authorization)});
    StartChecks();
  } catch (const std::exception& e) {
    services_.WriteLog(kWebLogType, "Request " + ForLog(req.target()) + " failed: " + e.what());
    reply(PlainStatus(version, 500));
  }
}

bool Router::OwnName(const std::string& host) {
  // Clients name the host the same way request after request.
  if (host == own_name_seen_ && !own_name_seen_.empty()) return true;
  if (!IsOwnHost(host, own_names_)) return false;
  own_name_seen_ = host;
  return true;
}

void Router::StartChecks() {
  while (checking_ < kHashers && !turns_.empty()) {
    const std::string client = turns_.front();
    turns_.pop_front();
    auto queue = waiting_.find(client);
    PendingLogin next = std::move(queue->second.front());
    queue->second.pop_front();
    if (queue->second.empty())
      waiting_.erase(queue);
    else
      turns_.push_back(client);
    if (next.connection->closing()) continue;
    const unsigned version = next.connection->request()->message.version();
    if (int seconds = throttle_.RefusedFor(client, std::chrono::steady_clock::now())) {
      next.connection->Reply(Refused(version, seconds), next.connection->request()->message.keep_alive());
      continue;
    }
    // Checked meanwhile by a request with the same header.
    if (auto known = auth_->Remembered(next.authorization)) {
      Finish(next.connection, *known);
      continue;
    }
    ++checking_;
    // The answer comes back on the loop. The connection and the router are
    // moved, not copied, into it: a copy released on the pool could be the
    // last one (the connection closed meanwhile), and their destructors
    // belong on the loop's thread. (`conn` is an init-capture so that it is
    // not const and can be moved.)
    asio::post(*hashing_, [self = shared_from_this(), conn = std::move(next.connection),
                           authorization = std::move(next.authorization)]() mutable {
      std::optional<std::string> user;
      try {
        user = self->auth_->Authenticate(authorization);
      } catch (...) {
      }
      asio::io_context& home = self->services_.EventLoop();
      asio::post(home, [self = std::move(self), conn = std::move(conn), authorization = std::move(authorization),
                        user = std::move(user)] {
        --self->checking_;
        if (!conn->closing()) self->Checked(conn, authorization, user);
        self->StartChecks();
      });
    });
  }
}

void Router::Checked(const std::shared_ptr<Connection>& c, const std::string& authorization,
                     const std::optional<std::string>& user) {
  const std::string& client = c->peer().client;
  if (user) {
    throttle_.Succeeded(client);
  } else {
    auto credentials = ParseBasicAuthorization(authorization);
    const std::string name = credentials ? ForLog(credentials->user) : std::string("(unreadable)");
    services_.WriteLog(kWebLogType, "Failed login as " + name + " from " + client);
    if (int seconds = throttle_.Failed(client, std::chrono::steady_clock::now()))
      services_.WriteLog(kWebLogType, "Too many failed logins from " + client + ": its logins are refused for " +
                                       std::to_string(seconds) + " s");
  }
  Finish(c, user);
}

Response Router::Refused(unsigned version, int seconds) const {
  Response res = PlainStatus(version, 429, "too many failed logins from this address; try again in " +
                                               std::to_string(seconds) + " seconds.");
  res.set(http::field::retry_after, std::to_string(seconds));
  return res;
}

void Router::Finish(const std::shared_ptr<Connection>& c, const std::optional<std::string>& user) {
  const std::shared_ptr<const WebRequest> request = c->request();
  const Request& req = request->message;
  const unsigned version = req.version();
  // A static file kept with its answer: no answer object, no look at the disk.
  if (user && req.version() == 11 && req.keep_alive() &&
      (req.method() == http::verb::get || req.method() == http::verb::head)) {
    if (auto kept = static_files_.KeptAnswer(request->path)) {
      c->ReplyPrepared(kept->head, kept->body);
      return;
    }
  }
  std::optional<Response> res;
  try {
    if (!user) {
      res = PlainStatus(version, 401, "this host asks for a user name and password.");
      res->set(http::field::www_authenticate, "Basic realm=\"Corvane\"");
    } else {
      res = Answer(c, request, *user);
    }
  } catch (const std::exception& e) {
    services_.WriteLog(kWebLogType, "Request " + ForLog(req.target()) + " failed: " + e.what());
    res = PlainStatus(version, 500);
  }
  if (res) c->Reply(std::move(*res), req.keep_alive());
}

std::optional<Response> Router::CrossSiteRefusal(const WebRequest& request) {
  const Request& req = request.message;
  const std::string& path = request.path;
  // What changes something: any posted form, a click on the device page
  // (its ClientAction names a cell), a command to /ctrl.
  bool changes = req.method() == http::verb::post || request.click;
  changes = changes || IsCtrlCommand(path, request.query);
  if (!changes) return std::nullopt;
  RequestOrigin from{Header(req, std::string_view("Sec-Fetch-Site")), Header(req, http::field::origin),
                     Header(req, http::field::referer)};
  auto foreign = ForeignOrigin(from, request.host.value_or(""));
  if (!foreign) return std::nullopt;
  services_.WriteLog(kWebLogType, "Refused a request of another site from " + request.peer.client + " (" +
                                   ForLog(*foreign) + "): " + std::string(req.method_string()) + " " +
                                   ForLog(req.target()));
  return PlainStatus(req.version(), 403,
                     "a page of another site may not switch devices or change settings on this host.");
}

std::optional<Response> Router::Answer(const std::shared_ptr<Connection>& c,
                                       const std::shared_ptr<const WebRequest>& request, const std::string& user) {
  const Request& req = request->message;
  const unsigned version = req.version();
  const std::string& path = request->path;
  const http::verb method = req.method();
  const bool readable = method == http::verb::get || method == http::verb::head;
  const bool head = method == http::verb::head;
  // The plug-in's page.
  if (request->device_page) {
    if (!readable && method != http::verb::post) {
      Response res = PlainStatus(version, 405);
      res.set(http::field::allow, "GET, HEAD, POST");
      return res;
    }
    if (head) {
      // Headers only: the page itself may act on its request, so it is not run.
      Response res{http::status::ok, version};
      res.set(http::field::content_type, "text/html; charset=utf-8");
      res.set(http::field::cache_control, "no-store");
      return res;
    }
    DeviceAnswer page = DevicePage(services_, request, user);
    if (page.response) return std::move(page.response);
    c->ReplyPage(page.status, "no-store", page.content_type, std::move(page.body), req.keep_alive());
    return std::nullopt;
  }
  // The host's own pages.
  if (IsHostPagePath(path) && (readable || method == http::verb::post)) {
    Response res{http::status::ok, version};
    res.set(http::field::cache_control, "no-store");
    if (head) {
      res.set(http::field::content_type, "text/html; charset=utf-8");
      return res;
    }
    FieldList params = request->query;
    for (const auto& name : request->form.Names()) params.Add(name, *request->form.Get(name));
    // What a client may not change through the device page, it may not
    // change through the host's pages either.
    if (IsCtrlCommand(path, params) &&
        !services_.MayChange(MakeAspRequest(AspRequestData{request, user}), CtrlCommandText(params))) {
      PageReply refusal = *ChromeLinkPage("/unauthorized.asp", auth_ != nullptr);
      res.result(static_cast<http::status>(refusal.status));
      res.set(http::field::content_type, refusal.content_type);
      res.body() = std::move(refusal.body);
      return res;
    }
    PageReply page = *HostPage(services_, path, params);
    res.result(static_cast<http::status>(page.status));
    res.set(http::field::content_type, page.content_type);
    res.body() = std::move(page.body);
    return res;
  }
  if (readable || method == http::verb::post) {
    // The other pages the chrome links to; none of them acts on anything.
    if (auto page = ChromeLinkPage(path, auth_ != nullptr)) {
      Response res{static_cast<http::status>(page->status), version};
      res.set(http::field::cache_control, "no-store");
      res.set(http::field::content_type, page->content_type);
      if (page->status == 303) res.set(http::field::location, "/");
      if (page->status == 401) res.set(http::field::www_authenticate, "Basic realm=\"Corvane\"");
      res.body() = std::move(page->body);
      return res;
    }
  }
  if (!readable) {
    Response res = PlainStatus(version, 405);
    res.set(http::field::allow, "GET, HEAD");
    return res;
  }
  // The static files.
  return static_files_.Answer(services_.WebRoot(), req, path);
}

}  // namespace corvane::host
