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

constexpr const char* kLogType = "Web";

// Characters of UTF-8 text (lead bytes), as the page counts them.
size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

Router::Router(HostServices& host_services, WebServerOptions server_options)
    : ConnectionTable(host_services, std::move(server_options)) {}

Router::~Router() = default;

void Router::Prepare() {
  if (!options.users_file.empty()) {
    auth_ = std::make_unique<BasicAuthenticator>(options.users_file);
    if (auth_->FileIsOpenToOthers())
      services.WriteLog(kLogType, "The users file " + options.users_file.string() +
                                      " can be read by other users; chmod 600 it.");
    hashing_ = std::make_unique<asio::thread_pool>(2);
  }
  own_names_ = options.host_names;
  own_names_.push_back("localhost");
  own_names_.push_back(options.bind_address);
}

void Router::JoinHashing() {
  if (hashing_) hashing_->join();
}

void Router::Serve(const std::shared_ptr<Connection>& c) {
  Request& req = c->request();
  const unsigned version = req.version();
  auto reply = [&](Response res) { c->Reply(std::move(res), req.keep_alive()); };
  try {
    std::string_view target = req.target();
    if (target.empty() || (target.front() != '/' && target.front() != '\\')) {
      reply(PlainStatus(version, 400, "the request target must be a path"));
      return;
    }
    // The host answers only to its own names (DNS rebinding gets nowhere).
    auto host = Header(req, http::field::host);
    if (host ? !IsOwnHost(*host, own_names_) && !IsOwnHost(*host, {c->peer().local_addr}) : version >= 11) {
      std::string shown = host ? ForLog(*host) : std::string("(none)");
      services.WriteLog(kLogType, "Refused a request for the host name " + shown + " from " + c->peer().client +
                                      ": " + std::string(req.method_string()) + " " + ForLog(target));
      reply(PlainStatus(version, 403, "this host does not answer to the name " + shown));
      return;
    }
    if (auto refused = CrossSiteRefusal(*c, req, DecodedPath(target))) {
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
    // A password to hash: on the pool, the answer back on the loop. The
    // connection and the router are moved, not copied, into the answer: a
    // copy released here could be the last one (the connection closed
    // meanwhile), and their destructors belong on the loop's thread. (`conn`
    // is an init-capture so that it is not const and can be moved.)
    asio::post(*hashing_, [self = shared_from_this(), conn = c, authorization = std::move(authorization)]() mutable {
      std::optional<std::string> user;
      try {
        user = self->auth_->Authenticate(authorization);
      } catch (...) {
      }
      asio::io_context& home = self->services.EventLoop();
      asio::post(home, [self = std::move(self), conn = std::move(conn), user = std::move(user)] {
        if (!self->stopping) self->Finish(conn, user);
      });
    });
  } catch (const std::exception& e) {
    services.WriteLog(kLogType, "Request " + ForLog(req.target()) + " failed: " + e.what());
    reply(PlainStatus(version, 500));
  }
}

void Router::Finish(const std::shared_ptr<Connection>& c, const std::optional<std::string>& user) {
  Request& req = c->request();
  const unsigned version = req.version();
  Response res;
  try {
    if (!user) {
      res = PlainStatus(version, 401, "this host asks for a user name and password.");
      res.set(http::field::www_authenticate, "Basic realm=\"Corvane\"");
    } else {
      res = Answer(*c, req, *user);
    }
  } catch (const std::exception& e) {
    services.WriteLog(kLogType, "Request " + ForLog(req.target()) + " failed: " + e.what());
    res = PlainStatus(version, 500);
  }
  c->Reply(std::move(res), req.keep_alive());
}

std::optional<Response> Router::CrossSiteRefusal(Connection& c, const Request& req, const std::string& path) {
  // What changes something: any posted form, a click on the device page
  // (its ClientAction names a cell), a command to /ctrl.
  bool changes = req.method() == http::verb::post;
  if (!changes && EqualsNoCase(path, kDevicePagePath)) {
    auto action = FieldList::ParseUrlEncoded(RawQuery(req.target())).Get("ClientAction");
    changes = action && CharCount(*action) > 2;
  }
  if (!changes && IsHostPagePath(path) && EqualsNoCase(path.substr(0, 5), "/ctrl")) {
    FieldList params = FieldList::ParseUrlEncoded(RawQuery(req.target()));
    changes = params.Get("device") || params.Get("command");
  }
  if (!changes) return std::nullopt;
  RequestOrigin from{Header(req, std::string_view("Sec-Fetch-Site")), Header(req, http::field::origin),
                     Header(req, http::field::referer)};
  auto foreign = ForeignOrigin(from, HeaderText(req, http::field::host));
  if (!foreign) return std::nullopt;
  services.WriteLog(kLogType, "Refused a request of another site from " + c.peer().client + " (" +
                                  ForLog(*foreign) + "): " + std::string(req.method_string()) + " " +
                                  ForLog(req.target()));
  return PlainStatus(req.version(), 403,
                     "a page of another site may not switch devices or change settings on this host.");
}

Response Router::Answer(Connection& c, const Request& req, const std::string& user) {
  const unsigned version = req.version();
  const std::string path = DecodedPath(req.target());
  const http::verb method = req.method();
  const bool readable = method == http::verb::get || method == http::verb::head;
  const bool head = method == http::verb::head;
  // The plug-in's page.
  if (EqualsNoCase(path, kDevicePagePath)) {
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
    return DevicePage(services, c.peer(), req, path, user);
  }
  // The host's own pages.
  if (IsHostPagePath(path) && (readable || method == http::verb::post)) {
    Response res{http::status::ok, version};
    res.set(http::field::cache_control, "no-store");
    if (head) {
      res.set(http::field::content_type, "text/html; charset=utf-8");
      return res;
    }
    FieldList params = FieldList::ParseUrlEncoded(RawQuery(req.target()));
    FieldList form = PostedForm(req);
    for (const auto& name : form.Names()) params.Add(name, *form.Get(name));
    PageReply page = *HostPage(services, path, params);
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
  return static_files_.Answer(services.WebRoot(), req, path);
}

}  // namespace corvane::host
