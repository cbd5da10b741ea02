#include "host/web_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <list>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "automation/dispatch.h"
#include "host/asp_objects.h"
#include "host/auth.h"
#include "host/host_pages.h"
#include "host/request_guard.h"
#include "host/static_files.h"

namespace corvane::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using automation::EqualsNoCase;
using automation::Variant;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr const char* kDevicePagePath = "/Corvane/Corvane.asp";
constexpr const char* kLogType = "Web";
constexpr size_t kReadChunk = 4096;
// The first read of a request is small: an idle connection waits with this
// much buffer, and most request heads fit.
constexpr size_t kFirstRead = 1024;
constexpr size_t kLoggedTextBytes = 200;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Small static files are kept in memory for a moment: the grid's LED images
// are asked for again and again, and each look-up walks the whole path. A
// kept file is served only while it is unchanged on the disk (one stat).
constexpr size_t kCachedFileBytes = 64 * 1024;
constexpr size_t kCachedFiles = 256;
constexpr auto kCachedFor = std::chrono::seconds(1);

std::string Normalized(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// A request text for a log line: cut short, control characters as "?".
std::string ForLog(std::string_view text) {
  std::string out(text.substr(0, kLoggedTextBytes));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (text.size() > kLoggedTextBytes) out += "...";
  return out;
}

// The query string as the browser sent it: the part of the request target
// after "?", before any fragment.
std::string_view RawQuery(std::string_view target) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  return query.substr(0, query.find('#'));
}

std::string_view RawPath(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

std::optional<std::string> Header(const Request& req, http::field field) {
  auto it = req.find(field);
  if (it == req.end()) return std::nullopt;
  return std::string(it->value());
}

std::optional<std::string> Header(const Request& req, std::string_view name) {
  auto it = req.find(name);
  if (it == req.end()) return std::nullopt;
  return std::string(it->value());
}

std::string HeaderText(const Request& req, http::field field) { return Header(req, field).value_or(""); }

FieldList PostedForm(const Request& req) {
  if (req.method() != http::verb::post) return {};
  std::string type = HeaderText(req, http::field::content_type);
  std::string lower = automation::Lower(type);
  if (lower.rfind("application/x-www-form-urlencoded", 0) == 0) return FieldList::ParseUrlEncoded(req.body());
  if (lower.rfind("multipart/form-data", 0) == 0) return FieldList::ParseMultipart(type, req.body());
  return {};
}

// A decoded path for a Location header: each segment percent-encoded.
std::string EncodePath(const std::string& path) {
  std::string out;
  std::string segment;
  for (char c : path) {
    if (c == '/') {
      out += PercentEncode(segment) + "/";
      segment.clear();
    } else {
      segment.push_back(c);
    }
  }
  return out + PercentEncode(segment);
}

// Characters of UTF-8 text (lead bytes), as the page counts them.
size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The file's bytes, and in `st` its status when they were read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, struct stat* st) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  if (::fstat(fd, st) == 0 && st->st_size > 0) text.reserve(static_cast<size_t>(st->st_size));
  char chunk[16384];
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

}  // namespace

class Connection;

struct WebServer::Impl : std::enable_shared_from_this<WebServer::Impl> {
  Impl(HostServices& s, WebServerOptions o) : services(s), options(std::move(o)), loop(s.EventLoop()) {}

  HostServices& services;
  const WebServerOptions options;
  asio::io_context& loop;
  std::vector<std::string> own_names;
  std::unique_ptr<BasicAuthenticator> auth;
  std::unique_ptr<asio::thread_pool> hashing;  // password checks, off the loop

  // Loop state.
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> sweep;
  std::optional<asio::steady_timer> accept_pause;
  std::list<Connection*> connections;
  std::unordered_map<std::string, int> per_client;
  std::set<std::string> refusing;  // client addresses told of their limit
  struct CachedFile {
    std::string body;
    std::string content_type;
    std::filesystem::path file;
    struct stat stamp;
    Clock::time_point until;
  };
  std::unordered_map<std::string, CachedFile> static_cache;  // by decoded path
  bool stopping = false;
  bool started = false;

  Clock::duration SweepEvery() const;
  void Accept();
  void Sweep();
  void Refuse(tcp::socket& socket, const std::string& client);
  void CloseAll();

  // Answers the request of a connection whose head passed the limits. Runs
  // on the loop; the answer goes out at once or after a password check.
  void Serve(const std::shared_ptr<Connection>& c);
  // The rest, once the login (if any) is known.
  void Finish(const std::shared_ptr<Connection>& c, const std::optional<std::string>& user);
  Response Answer(Connection& c, Request& req, const std::string& user);
  Response DevicePage(Connection& c, Request& req, const std::string& path, const std::string& user);
  Response Static(const Request& req, const std::string& path);
  // A refusal for a request that the browser says another site sent, when
  // it would change something; nothing otherwise.
  std::optional<Response> CrossSiteRefusal(Connection& c, const Request& req, const std::string& path);
};

namespace {

Response Plain(unsigned version, int status, const std::string& message) {
  Response res{static_cast<http::status>(status), version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = message + "\n";
  return res;
}

Response PlainStatus(unsigned version, int status, const std::string& detail = {}) {
  std::string text = std::to_string(status) + " " + Reason(status);
  return Plain(version, status, detail.empty() ? text : text + ": " + detail);
}

}  // namespace

// One client connection: reads a request, has it answered, writes the answer,
// and waits for the next one on a kept-alive connection.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  enum class Phase { Idle, Head, Body, Serving, Writing, Closing };

  Connection(std::shared_ptr<WebServer::Impl> server, tcp::socket socket, std::string client)
      : server_(std::move(server)), socket_(std::move(socket)), client_(std::move(client)),
        buffer_(server_->options.max_head_bytes + kReadChunk) {
    ++server_->per_client[client_];
    place_ = server_->connections.insert(server_->connections.end(), this);
    beast::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    auto remote = socket_.remote_endpoint(ec);
    if (!ec) remote_port_ = remote.port();
    auto local = socket_.local_endpoint(ec);
    if (!ec) {
      local_addr_ = local.address().to_string();
      local_port_ = local.port();
    }
  }

  ~Connection() {
    server_->connections.erase(place_);
    auto it = server_->per_client.find(client_);
    if (it != server_->per_client.end() && --it->second <= 0) {
      server_->per_client.erase(it);
      server_->refusing.erase(client_);
    }
  }

  void Start() { WaitForRequest(); }

  // Called by the server's sweep when the deadline has passed.
  void Expire() {
    beast::error_code ec;
    switch (phase_) {
      case Phase::Head:
      case Phase::Body:
        expired_ = true;
        socket_.cancel(ec);  // the read ends; it answers 408
        break;
      case Phase::Idle:
      case Phase::Writing:
      case Phase::Closing:
        phase_ = Phase::Closing;
        socket_.close(ec);
        break;
      case Phase::Serving:
        break;
    }
    deadline_ = Clock::time_point::max();
  }
  void Close() {
    beast::error_code ec;
    phase_ = Phase::Closing;
    socket_.close(ec);
  }

  Request& request() { return request_; }
  Clock::time_point deadline() const { return deadline_; }
  const std::string& client() const { return client_; }
  const std::string& local_addr() const { return local_addr_; }
  int remote_port() const { return remote_port_; }
  int local_port() const { return local_port_; }

  // The answer to the request being served (on the loop).
  void Reply(Response res, bool keep_alive) {
    res.keep_alive(keep_alive);
    res.set("X-Content-Type-Options", "nosniff");
    if (head_only_) {
      // The length the body would have; no body.
      size_t length = res.body().size();
      res.body().clear();
      res.content_length(length);
    } else {
      res.prepare_payload();
    }
    response_.emplace(std::move(res));
    keep_alive_ = keep_alive;
    phase_ = Phase::Writing;
    deadline_ = Clock::now() + server_->options.write_timeout;
    http::async_write(socket_, *response_,
                      [self = shared_from_this()](beast::error_code ec, size_t) { self->Written(ec); });
  }

 private:
  void WaitForRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->options.max_head_bytes));
    parser_->body_limit(server_->options.max_body_bytes);
    header_checked_ = false;
    line_ended_ = false;
    expired_ = false;
    head_only_ = false;
    if (buffer_.size() > 0) {
      BeginHead();
      Parse();
      return;
    }
    // An idle connection keeps only a small read buffer.
    if (buffer_.capacity() > kFirstRead) buffer_.shrink_to_fit();
    phase_ = Phase::Idle;
    deadline_ = Clock::now() + server_->options.idle_timeout;
    ReadSome();
  }

  void BeginHead() {
    phase_ = Phase::Head;
    deadline_ = Clock::now() + server_->options.head_timeout;
  }

  void ReadSome() {
    size_t room = buffer_.max_size() - buffer_.size();
    size_t want = phase_ == Phase::Idle ? kFirstRead : kReadChunk;
    socket_.async_read_some(buffer_.prepare(std::min(room, want)),
                            [self = shared_from_this()](beast::error_code ec, size_t n) { self->Read(ec, n); });
  }

  void Read(beast::error_code ec, size_t n) {
    if (phase_ == Phase::Closing || server_->stopping) return;
    if (ec) {
      if (expired_) {
        server_->services.WriteLog(kLogType, "The request of " + client_ + " took too long; answered 408");
        Fail(408, "the request took too long to arrive");
      }
      return;  // closed by the client or by the sweep
    }
    buffer_.commit(n);
    if (phase_ == Phase::Idle) BeginHead();
    Parse();
  }

  void Parse() {
    beast::error_code ec;
    while (buffer_.size() > 0 && !parser_->is_done()) {
      if (!line_ended_) {
        std::string_view seen(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        line_ended_ = seen.find('\n') != std::string_view::npos;
      }
      size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      if (ec) break;
      if (parser_->is_header_done() && !header_checked_) {
        header_checked_ = true;
        if (!CheckHead()) return;
      }
    }
    if (ec) {
      ParseFailed(ec);
      return;
    }
    if (parser_->is_done()) {
      Serve();
      return;
    }
    if (buffer_.size() >= buffer_.max_size()) {
      Fail(431, "the request head is too large");
      return;
    }
    ReadSome();
  }

  void ParseFailed(beast::error_code ec) {
    if (ec == http::error::header_limit) {
      // No end of the request line yet: the target itself is too long.
      const bool line_ended = line_ended_;
      server_->services.WriteLog(kLogType, std::string("A request head of ") + client_ + " was too large; answered " +
                                                (line_ended ? "431" : "414"));
      Fail(line_ended ? 431 : 414, line_ended ? "the request head is too large" : "the request target is too long");
    } else if (ec == http::error::body_limit) {
      server_->services.WriteLog(kLogType, "A request body of " + client_ + " was too large; answered 413");
      Fail(413, "the request body is larger than " + std::to_string(server_->options.max_body_bytes) + " bytes");
    } else {
      Fail(400, "the request is malformed");
    }
  }

  // The limits of the head; false when the request was refused.
  bool CheckHead() {
    const Request& req = parser_->get();
    const auto& o = server_->options;
    if (req.target().size() > o.max_target_bytes) {
      server_->services.WriteLog(kLogType, "A request target of " + client_ + " had " +
                                               std::to_string(req.target().size()) + " bytes; answered 414");
      Fail(414, "the request target is longer than " + std::to_string(o.max_target_bytes) + " bytes");
      return false;
    }
    size_t fields = static_cast<size_t>(std::distance(req.begin(), req.end()));
    if (fields > o.max_header_fields) {
      server_->services.WriteLog(kLogType, "A request of " + client_ + " had " + std::to_string(fields) +
                                               " header lines; answered 431");
      Fail(431, "more than " + std::to_string(o.max_header_fields) + " header lines");
      return false;
    }
    phase_ = Phase::Body;
    deadline_ = Clock::now() + o.body_timeout;
    parser_->eager(true);
    auto expect = req.find(http::field::expect);
    if (expect != req.end() && EqualsNoCase(expect->value(), "100-continue") && !parser_->is_done() &&
        buffer_.size() == 0) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(socket_, asio::buffer(kContinue), [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec || self->phase_ == Phase::Closing) return;
        self->ReadSome();
      });
      return false;
    }
    return true;
  }

  void Serve() {
    phase_ = Phase::Serving;
    deadline_ = Clock::time_point::max();
    request_ = parser_->release();
    parser_.reset();
    head_only_ = request_.method() == http::verb::head;
    server_->Serve(shared_from_this());
  }

  // Answers a request that broke a limit, and closes.
  void Fail(int status, const std::string& detail) {
    head_only_ = false;
    Reply(PlainStatus(11, status, detail), false);
  }

  void Written(beast::error_code ec) {
    response_.reset();
    if (ec || !keep_alive_ || phase_ == Phase::Closing || server_->stopping) {
      beast::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_send, ignored);
      Close();
      return;
    }
    WaitForRequest();
  }

  std::shared_ptr<WebServer::Impl> server_;
  tcp::socket socket_;
  std::string client_;
  std::string local_addr_;
  int remote_port_ = 0;
  int local_port_ = 0;
  std::list<Connection*>::iterator place_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  std::optional<Response> response_;
  Phase phase_ = Phase::Idle;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool header_checked_ = false;
  bool line_ended_ = false;  // the request line has arrived whole
  bool expired_ = false;
  bool keep_alive_ = false;
  bool head_only_ = false;
};

Clock::duration WebServer::Impl::SweepEvery() const {
  auto shortest = std::min({options.head_timeout, options.body_timeout, options.idle_timeout, options.write_timeout});
  return std::clamp<Clock::duration>(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
}

void WebServer::Impl::Sweep() {
  if (stopping || !sweep) return;
  const auto now = Clock::now();
  // Expire only closes sockets and cancels reads; nothing leaves the list here.
  for (Connection* c : connections)
    if (c->deadline() <= now) c->Expire();
  sweep->expires_after(SweepEvery());
  sweep->async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->Sweep();
  });
}

void WebServer::Impl::Accept() {
  if (stopping || !acceptor) return;
  acceptor->async_accept(loop, [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      // Out of descriptors, say: try again a little later instead of spinning.
      self->accept_pause->expires_after(kAcceptPause);
      self->accept_pause->async_wait([self](beast::error_code e) {
        if (!e) self->Accept();
      });
      return;
    }
    beast::error_code e;
    auto remote = socket.remote_endpoint(e);
    if (e) {
      self->Accept();
      return;
    }
    std::string client = remote.address().to_string();
    auto held = self->per_client.find(client);
    if ((held != self->per_client.end() && held->second >= self->options.max_client_connections) ||
        static_cast<int>(self->connections.size()) >= self->options.max_connections) {
      self->Refuse(socket, client);
    } else {
      std::make_shared<Connection>(self, std::move(socket), std::move(client))->Start();
    }
    self->Accept();
  });
}

void WebServer::Impl::Refuse(tcp::socket& socket, const std::string& client) {
  if (refusing.insert(client).second) {
    services.WriteLog(kLogType, "Too many connections: new ones from " + client + " are refused with 503 for now");
  }
  static const std::string kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 39\r\n"
      "Connection: close\r\nRetry-After: 5\r\n\r\n503 Service Unavailable: too many connections\n";
  // A fresh socket's send buffer is empty: this never blocks.
  ::send(socket.native_handle(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

void WebServer::Impl::CloseAll() {
  stopping = true;
  beast::error_code ec;
  if (acceptor) acceptor->close(ec);
  if (sweep) sweep->cancel();
  if (accept_pause) accept_pause->cancel();
  for (Connection* c : connections) c->Close();
}

void WebServer::Impl::Serve(const std::shared_ptr<Connection>& c) {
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
    if (host ? !IsOwnHost(*host, own_names) && !IsOwnHost(*host, {c->local_addr()}) : version >= 11) {
      std::string shown = host ? ForLog(*host) : std::string("(none)");
      services.WriteLog(kLogType, "Refused a request for the host name " + shown + " from " + c->client() + ": " +
                                      std::string(req.method_string()) + " " + ForLog(target));
      reply(PlainStatus(version, 403, "this host does not answer to the name " + shown));
      return;
    }
    std::string path = Normalized(PercentDecode(RawPath(target), false));
    if (auto refused = CrossSiteRefusal(*c, req, path)) {
      reply(std::move(*refused));
      return;
    }
    if (!auth) {
      Finish(c, std::string());
      return;
    }
    std::string authorization = HeaderText(req, http::field::authorization);
    if (auto known = auth->Remembered(authorization)) {
      Finish(c, *known);
      return;
    }
    // A password to hash: on the pool, the answer back on the loop.
    asio::post(*hashing, [self = shared_from_this(), c, authorization = std::move(authorization)] {
      std::optional<std::string> user;
      try {
        user = self->auth->Authenticate(authorization);
      } catch (...) {
      }
      asio::post(self->loop, [self, c, user = std::move(user)] {
        if (!self->stopping) self->Finish(c, user);
      });
    });
  } catch (const std::exception& e) {
    services.WriteLog(kLogType, "Request " + ForLog(req.target()) + " failed: " + e.what());
    reply(PlainStatus(version, 500));
  }
}

void WebServer::Impl::Finish(const std::shared_ptr<Connection>& c, const std::optional<std::string>& user) {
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

std::optional<Response> WebServer::Impl::CrossSiteRefusal(Connection& c, const Request& req, const std::string& path) {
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
  services.WriteLog(kLogType, "Refused a request of another site from " + c.client() + " (" + ForLog(*foreign) +
                                  "): " + std::string(req.method_string()) + " " + ForLog(req.target()));
  return PlainStatus(req.version(), 403,
                     "a page of another site may not switch devices or change settings on this host.");
}

Response WebServer::Impl::Answer(Connection& c, Request& req, const std::string& user) {
  const unsigned version = req.version();
  const std::string path = Normalized(PercentDecode(RawPath(req.target()), false));
  const http::verb method = req.method();
  const bool readable = method == http::verb::get || method == http::verb::head;
  const bool head = method == http::verb::head;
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
    return DevicePage(c, req, path, user);
  }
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
    if (auto page = ChromeLinkPage(path, auth != nullptr)) {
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
  return Static(req, path);
}

Response WebServer::Impl::DevicePage(Connection& c, Request& req, const std::string& path, const std::string& user) {
  const unsigned version = req.version();
  AspRequestData data;
  data.method = std::string(req.method_string());
  data.path = path;
  data.remote_addr = c.client();
  data.remote_port = c.remote_port();
  data.local_addr = c.local_addr();
  data.local_port = c.local_port();
  data.auth_user = user;
  data.query = FieldList::ParseUrlEncoded(RawQuery(req.target()));
  data.form = PostedForm(req);
  data.cookies = FieldList::ParseCookies(HeaderText(req, http::field::cookie));
  data.body_size = std::to_string(req.body().size());
  for (const auto& field : req)
    if (field.name() != http::field::authorization)
      data.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

  auto state = std::make_shared<AspResponseState>();
  Variant request = MakeAspRequest(std::move(data));
  Variant response = MakeAspResponse(state);
  std::string text;
  std::string failure;
  try {
    services.RunOnApartment([&] {
      Variant page = automation::Call(services.Plugin(), "DeviceGridAsp", request, response);
      if (page.IsString())
        text = page.TakeString();  // the page's text is moved, not copied
      else if (!page.IsNull() && !page.IsEmpty())
        text = page.ToString();
    });
  } catch (const automation::Error& e) {
    failure = e.description().empty() ? automation::StandardDescription(e.number()) : e.description();
    failure += " (error " + std::to_string(e.number()) + ")";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    services.WriteLog(kLogType, "DeviceGridAsp failed for " + path + ": " + failure);
    return PlainStatus(version, 500, "the device page failed: " + failure);
  }

  std::lock_guard lock(state->mutex);
  Response res{http::status::ok, version};
  res.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : state->headers) res.insert(name, value);  // two cookies are two headers
  if (state->redirect) {
    res.result(http::status::found);
    res.set(http::field::location, *state->redirect);
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.body() = "<html><body><a href=\"" + HtmlEscape(*state->redirect) + "\">Moved</a></body></html>";
    return res;
  }
  res.result(static_cast<http::status>(state->status));
  res.set(http::field::content_type, state->content_type);
  if (state->written.empty()) {
    res.body() = std::move(text);
  } else {
    state->written += text;
    res.body() = std::move(state->written);
  }
  return res;
}

Response WebServer::Impl::Static(const Request& req, const std::string& path) {
  const unsigned version = req.version();
  const auto now = Clock::now();
  auto cached = static_cache.find(path);
  if (cached != static_cache.end()) {
    struct stat st {};
    const auto& c = cached->second;
    if (c.until > now && ::stat(c.file.c_str(), &st) == 0 && st.st_ino == c.stamp.st_ino &&
        st.st_dev == c.stamp.st_dev && st.st_size == c.stamp.st_size &&
        st.st_mtim.tv_sec == c.stamp.st_mtim.tv_sec && st.st_mtim.tv_nsec == c.stamp.st_mtim.tv_nsec) {
      Response res{http::status::ok, version};
      res.set(http::field::cache_control, "no-cache");
      res.set(http::field::content_type, cached->second.content_type);
      res.body() = cached->second.body;
      return res;
    }
    static_cache.erase(cached);
  }
  StaticLookup found = LookUpStaticFile(services.WebRoot(), path);
  if (found.status == 404 && path == "/") {
    PageReply home = HomePage();
    Response res{http::status::ok, version};
    res.set(http::field::content_type, home.content_type);
    res.body() = std::move(home.body);
    return res;
  }
  switch (found.status) {
    case 200:
      break;
    case 301: {
      std::string_view query = RawQuery(req.target());
      Response res{http::status::moved_permanently, version};
      res.set(http::field::location,
              EncodePath(found.location) + (query.empty() ? "" : "?" + std::string(query)));
      return res;
    }
    case 400:
    case 403:
      return PlainStatus(version, found.status);
    default:
      return PlainStatus(version, 404);
  }
  struct stat stamp {};
  auto body = ReadWholeFile(found.file, &stamp);
  if (!body) return PlainStatus(version, 404);
  Response res{http::status::ok, version};
  res.set(http::field::cache_control, "no-cache");
  std::string type = ContentTypeFor(found.file);
  res.set(http::field::content_type, type);
  if (body->size() <= kCachedFileBytes) {
    if (static_cache.size() >= kCachedFiles) static_cache.clear();
    static_cache[path] = CachedFile{*body, type, found.file, stamp, now + kCachedFor};
  }
  res.body() = std::move(*body);
  return res;
}

WebServer::WebServer(HostServices& services, WebServerOptions options)
    : impl_(std::make_shared<Impl>(services, std::move(options))) {}

WebServer::~WebServer() { Stop(); }

int WebServer::Start() {
  Impl& im = *impl_;
  if (im.started) throw std::logic_error("the web server is already running");
  const auto& o = im.options;
  if (!o.users_file.empty()) {
    im.auth = std::make_unique<BasicAuthenticator>(o.users_file);
    if (im.auth->FileIsOpenToOthers())
      im.services.WriteLog(kLogType, "The users file " + o.users_file.string() +
                                         " can be read by other users; chmod 600 it.");
    im.hashing = std::make_unique<asio::thread_pool>(2);
  }
  im.own_names = o.host_names;
  im.own_names.push_back("localhost");
  im.own_names.push_back(o.bind_address);

  const std::string where = o.bind_address + " port " + std::to_string(o.port);
  if (o.port < 0 || o.port > 65535) throw std::runtime_error("cannot listen on " + where + ": no such port");
  beast::error_code ec;
  auto address = asio::ip::make_address(o.bind_address, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + ": " + o.bind_address + " is no IP address");
  tcp::acceptor acceptor(im.loop);
  tcp::endpoint endpoint(address, static_cast<unsigned short>(o.port));
  auto check = [&](const char* step) {
    if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message() + " (" + step + ")");
  };
  acceptor.open(endpoint.protocol(), ec);
  check("socket");
  // Reuse of the address in TIME_WAIT only: a second host on the same port
  // must fail to bind (no SO_REUSEPORT).
  acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  check("setsockopt");
  acceptor.bind(endpoint, ec);
  check("bind");
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  check("listen");
  const int port = acceptor.local_endpoint().port();

  im.acceptor.emplace(std::move(acceptor));
  im.sweep.emplace(im.loop);
  im.accept_pause.emplace(im.loop);
  im.started = true;
  im.services.WhenReady([self = impl_] {
    self->Accept();
    self->Sweep();
  });
  return port;
}

void WebServer::Stop() {
  Impl& im = *impl_;
  if (!im.started) return;
  im.started = false;
  // Work on the loop, or here once the loop has ended (then nothing else runs).
  auto on_loop = [&](const std::function<void()>& work) {
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(im.loop, [&] {
      work();
      done.set_value();
    });
    while (finished.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      if (!im.loop.stopped()) continue;
      // Stopped: work queued behind the stop never runs.
      if (finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready) work();
      return;
    }
  };
  on_loop([&] { im.CloseAll(); });
  // The connections end as their cancelled reads and writes come back.
  for (int i = 0; i < 400; ++i) {
    bool gone = false;
    on_loop([&] { gone = im.connections.empty(); });
    if (gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (im.hashing) im.hashing->join();
  on_loop([&] {
    im.acceptor.reset();
    im.sweep.reset();
    im.accept_pause.reset();
  });
}

}  // namespace corvane::host
