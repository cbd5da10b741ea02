// A connection's life, in the order of a request:
//
//   WaitForRequest  a new or kept-alive connection waits for its next request
//                   (Idle), in a few bytes of its own;
//   FirstBytes      the first bytes arrived: the head's deadline starts (Line);
//   ReadSome, Read  the rest of the head and the body arrive;
//   Parse           the bytes go to the parser: the end of the request line
//                   (Head), then the whole head,
//   CheckHead       which must pass the limits, is made the request object
//                   and may be sent "100 Continue" (Body);
//   Serve           the whole request goes to the route (Serving),
//   Reply, Send     whose answer is written (Writing);
//   Written         then the next request is awaited, or the socket closed.
//
// Each phase has one deadline; the sweep ends what has passed it (Expire),
// and a request that was late is answered 408 (Expired).
#include "host/web_connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "automation/object.h"
#include "automation/trim.h"

namespace corvane::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Phase = Connection::Phase;

namespace {

constexpr size_t kReadChunk = 4096;

// Which of the server's timeouts a phase runs against.
enum class Deadline { None, Idle, Head, Body, Write };
// What the sweep does to a connection whose deadline has passed.
enum class Late { Nothing, Close, Answer408 };

struct PhaseRule {
  Deadline deadline;
  Late late;
  // The time already running goes on (the whole head has one deadline,
  // from its first byte); otherwise entering the phase starts it anew.
  bool keeps_time;
};

// By Phase.
constexpr PhaseRule kPhases[] = {
    /* Idle    */ {Deadline::Idle, Late::Close, false},
    /* Line    */ {Deadline::Head, Late::Answer408, false},
    /* Head    */ {Deadline::Head, Late::Answer408, true},
    /* Body    */ {Deadline::Body, Late::Answer408, false},
    /* Serving */ {Deadline::None, Late::Nothing, false},
    /* Writing */ {Deadline::Write, Late::Close, false},
    /* Expired */ {Deadline::None, Late::Nothing, false},
    /* Closing */ {Deadline::None, Late::Nothing, false},
};

// What is wrong with how a request head says where its body ends, as the
// status and the reason to answer with; nothing when it is sound. A body
// whose end the host cannot know would be read as the next request.
// The Transfer-Encoding lines of a head as one list ("gzip, chunked").
std::string TransferEncoding(const Request& head) {
  std::string all;
  for (auto [it, end] = head.equal_range(http::field::transfer_encoding); it != end; ++it)
    all += (all.empty() ? "" : ", ") + std::string(it->value());
  return all;
}

std::optional<std::pair<int, std::string>> FramingFault(const Request& head) {
  if (head.count(http::field::transfer_encoding) == 0) return std::nullopt;
  std::vector<std::string> codings;
  const std::string all = TransferEncoding(head);
  std::string_view list = all;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string coding = automation::Lower(automation::Trim(list.substr(0, comma), automation::kSpacesAndTabs));
    if (!coding.empty()) codings.push_back(std::move(coding));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  if (head.version() < 11) return std::pair(400, "Transfer-Encoding in an HTTP/1.0 request");
  if (codings.empty() || codings.back() != "chunked" ||
      std::count(codings.begin(), codings.end(), "chunked") != 1)
    return std::pair(400, "the body's length cannot be known: Transfer-Encoding must end in chunked");
  if (head.count(http::field::content_length) != 0)
    return std::pair(400, "a request may not have both Transfer-Encoding and Content-Length");
  if (codings.size() > 1) return std::pair(501, "the transfer coding " + codings.front() + " is not supported");
  return std::nullopt;
}

const PhaseRule& RuleOf(Phase phase) { return kPhases[static_cast<size_t>(phase)]; }

Clock::duration TimeoutOf(Deadline deadline, const WebServerOptions& o) {
  switch (deadline) {
    case Deadline::Idle: return o.idle_timeout;
    case Deadline::Head: return o.head_timeout;
    case Deadline::Body: return o.body_timeout;
    case Deadline::Write: return o.write_timeout;
    case Deadline::None: break;
  }
  return Clock::duration::max();
}

}  // namespace

Connection::Connection(std::shared_ptr<ServerContext> server, tcp::socket socket, std::string client)
    : server_(std::move(server)), socket_(std::move(socket)),
      buffer_(server_->options.max_head_bytes + kReadChunk) {
  peer_.client = std::move(client);
  place_ = server_->connections.Add(this, peer_.client);
  beast::error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
  // Reads and writes are tried at once and never block the loop.
  socket_.non_blocking(true, ec);
  auto remote = socket_.remote_endpoint(ec);
  if (!ec) peer_.remote_port = remote.port();
  auto local = socket_.local_endpoint(ec);
  if (!ec) {
    peer_.local_addr = local.address().to_string();
    peer_.local_port = local.port();
  }
}

Connection::~Connection() { server_->connections.Remove(place_, peer_.client); }

void Connection::WaitForRequest() {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(server_->options.max_head_bytes));
  parser_->body_limit(server_->options.max_body_bytes);
  if (buffer_.size() > 0) {
    // The next request has begun to arrive already (pipelined).
    Enter(Phase::Line);
    Parse();
    return;
  }
  // An idle connection keeps no read buffer: the first bytes of the next
  // request go into a few bytes of its own, and only then does it take one.
  buffer_.shrink_to_fit();
  Enter(Phase::Idle);
  WaitForBytes();
}

void Connection::WaitForBytes() {
  socket_.async_read_some(asio::buffer(first_), [self = shared_from_this()](beast::error_code ec, size_t n) {
    self->FirstBytes(ec, n);
  });
}

void Connection::FirstBytes(beast::error_code ec, size_t n) {
  if (Ended()) return;
  if (ec) return;  // closed by the client, or by the sweep
  if (n < first_.size()) {
    // All that came, most often a whole request: parsed where it lies.
    Enter(Phase::Line);
    ParseFirstBytes(n);
    return;
  }
  auto room = buffer_.prepare(n);
  std::memcpy(room.data(), first_.data(), n);
  buffer_.commit(n);
  if (n == first_.size()) {
    // More may have come: read it now, without waiting (the socket does
    // not block); what has not arrived yet is read as usual.
    beast::error_code more;
    size_t m = socket_.read_some(buffer_.prepare(kReadChunk), more);
    if (!more) buffer_.commit(m);
  }
  Enter(Phase::Line);
  Parse();
}

void Connection::ReadSome() {
  size_t room = buffer_.max_size() - buffer_.size();
  socket_.async_read_some(buffer_.prepare(std::min(room, kReadChunk)),
                          [self = shared_from_this()](beast::error_code ec, size_t n) { self->Read(ec, n); });
}

void Connection::Read(beast::error_code ec, size_t n) {
  if (Ended()) return;
  if (phase_ == Phase::Expired) {
    Log("The request of " + peer_.client + " took too long; answered 408");
    Fail(408, "the request took too long to arrive");
    return;
  }
  if (ec) return;  // closed by the client
  buffer_.commit(n);
  Parse();
}

void Connection::Parse() {
  beast::error_code ec;
  while (buffer_.size() > 0 && !parser_->is_done()) {
    if (phase_ == Phase::Line) {
      std::string_view seen(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      if (seen.find('\n') != std::string_view::npos) Enter(Phase::Head);
    }
    size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == http::error::need_more) {
      ec = {};
      break;
    }
    if (ec) break;
    if (parser_->is_header_done() && (phase_ == Phase::Line || phase_ == Phase::Head) &&
        CheckHead() != HeadVerdict::Accepted)
      return;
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

void Connection::ParseFirstBytes(size_t n) {
  // Parse's first step, on the bytes in first_: a request that came whole
  // takes no read buffer.
  if (std::string_view(first_.data(), n).find('\n') != std::string_view::npos) Enter(Phase::Head);
  beast::error_code ec;
  const size_t used = parser_->put(asio::buffer(first_.data(), n), ec);
  if (ec == http::error::need_more) ec = {};
  // What the parser did not take (the head's start, a body, the next
  // request) goes on from the read buffer, as Parse reads it.
  if (used < n) {
    auto room = buffer_.prepare(n - used);
    std::memcpy(room.data(), first_.data() + used, n - used);
    buffer_.commit(n - used);
  }
  if (ec) {
    ParseFailed(ec);
    return;
  }
  if (parser_->is_header_done() && CheckHead() != HeadVerdict::Accepted) return;
  Parse();
}

Connection::HeadVerdict Connection::CheckHead() {
  const Request& head = parser_->get();
  const auto& o = server_->options;
  if (head.target().size() > o.max_target_bytes) {
    Log("A request target of " + peer_.client + " had " + std::to_string(head.target().size()) +
        " bytes; answered 414");
    Fail(414, "the request target is longer than " + std::to_string(o.max_target_bytes) + " bytes");
    return HeadVerdict::Refused;
  }
  // The lines the checks below count or read, in one pass.
  size_t fields = 0;
  size_t hosts = 0;
  bool transfer_encoding = false;
  std::optional<std::string_view> expect;
  for (const auto& line : head) {
    ++fields;
    switch (line.name()) {
      case http::field::host: ++hosts; break;
      case http::field::transfer_encoding: transfer_encoding = true; break;
      case http::field::expect:
        if (!expect) expect = line.value();
        break;
      default: break;
    }
  }
  if (fields > o.max_header_fields) {
    Log("A request of " + peer_.client + " had " + std::to_string(fields) + " header lines; answered 431");
    Fail(431, "more than " + std::to_string(o.max_header_fields) + " header lines");
    return HeadVerdict::Refused;
  }
  if (hosts > 1) {
    Log("A request of " + peer_.client + " had " + std::to_string(hosts) + " Host headers; answered 400");
    Fail(400, "a request may have only one Host header");
    return HeadVerdict::Refused;
  }
  if (auto fault = transfer_encoding ? FramingFault(head) : std::nullopt) {
    Log("A request of " + peer_.client + " had Transfer-Encoding: " + ForLog(TransferEncoding(head)) + "; answered " +
        std::to_string(fault->first));
    Fail(fault->first, fault->second);
    return HeadVerdict::Refused;
  }
  request_ = std::make_shared<WebRequest>(head, peer_, FieldLimits{o.max_fields, o.max_cookies});
  if (request_->query.over_limit()) {
    Log("A request target of " + peer_.client + " had more than " + std::to_string(o.max_fields) +
        " query fields; answered 414");
    Fail(414, "more than " + std::to_string(o.max_fields) + " fields in the query");
    return HeadVerdict::Refused;
  }
  if (request_->cookies.over_limit()) {
    Log("A request of " + peer_.client + " had more than " + std::to_string(o.max_cookies) + " cookies; answered 431");
    Fail(431, "more than " + std::to_string(o.max_cookies) + " cookies");
    return HeadVerdict::Refused;
  }
  Enter(Phase::Body);
  parser_->eager(true);
  if (expect && automation::EqualsNoCase(*expect, "100-continue") && !parser_->is_done() &&
      buffer_.size() == 0) {
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(socket_, asio::buffer(kContinue), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec || self->phase_ == Phase::Closing) return;
      self->ReadSome();
    });
    return HeadVerdict::Continuing;
  }
  return HeadVerdict::Accepted;
}

void Connection::ParseFailed(beast::error_code ec) {
  if (ec == http::error::header_limit) {
    // No end of the request line yet: the target itself is too long.
    const bool line_ended = phase_ == Phase::Head;
    Log(std::string("A request head of ") + peer_.client + " was too large; answered " + (line_ended ? "431" : "414"));
    Fail(line_ended ? 431 : 414, line_ended ? "the request head is too large" : "the request target is too long");
  } else if (ec == http::error::body_limit) {
    Log("A request body of " + peer_.client + " was too large; answered 413");
    Fail(413, "the request body is larger than " + std::to_string(server_->options.max_body_bytes) + " bytes");
  } else {
    Fail(400, "the request is malformed");
  }
}

void Connection::Serve() {
  Enter(Phase::Serving);
  request_->TakeMessage(parser_->release());
  parser_.reset();
  if (request_->form.over_limit()) {
    const size_t most = server_->options.max_fields;
    Log("A request body of " + peer_.client + " had more than " + std::to_string(most) +
        " form fields; answered 413");
    Fail(413, "more than " + std::to_string(most) + " form fields");
    return;
  }
  server_->route(shared_from_this());
}

void Connection::Reply(Response res, bool keep_alive) {
  const bool head_only = request_ && request_->message.method() == http::verb::head;
  Send(std::move(res), keep_alive, head_only);
}

void Connection::ReplyPage(int status, std::string_view cache_control, std::string_view content_type, PageText body,
                           bool keep_alive) {
  const unsigned version = request_ ? request_->message.version() : 11;
  request_.reset();
  keep_alive_ = keep_alive;
  page_body_ = std::move(body);
  std::string& head = server_->head;
  head.clear();
  AppendPageHead(version, status, cache_control, content_type, keep_alive, page_body_.size(), head);
  Enter(Phase::Writing);
  WriteHeadAndBody(head, page_body_.View());
}

void Connection::ReplyPrepared(std::string_view head, std::shared_ptr<const std::string> body) {
  const bool head_only = request_ && request_->message.method() == http::verb::head;
  request_.reset();
  keep_alive_ = true;
  prepared_body_ = std::move(body);
  Enter(Phase::Writing);
  WriteHeadAndBody(head, head_only ? std::string_view() : std::string_view(*prepared_body_));
}

void Connection::Send(Response res, bool keep_alive, bool head_only) {
  // A kept-alive HTTP/1.1 answer without a Connection field is one already.
  if (!keep_alive || res.version() != 11 || res.find(http::field::connection) != res.end()) res.keep_alive(keep_alive);
  keep_alive_ = keep_alive;
  // The request is answered: its fields and body are not needed any more.
  request_.reset();
  std::string& head = server_->head;
  head.clear();
  // Most answers: the head the steps below would give, written at once.
  if (!res.body().file() && AppendAnswerHead(res, res.body().size(), head)) {
    if (head_only) res.body().clear();
    response_.emplace(std::move(res));
    Enter(Phase::Writing);
    WriteHeadAndBody(head, response_->body().View());
    return;
  }
  SetSecurityHeaders(res);
  if (auto location = res.find(http::field::location); location != res.end())
    res.set(http::field::location, SafeLocation(location->value()));
  if (head_only) {
    // The length the body would have; no body.
    size_t length = res.body().size();
    res.body().clear();
    res.content_length(length);
  } else {
    res.prepare_payload();
  }
  response_.emplace(std::move(res));
  Enter(Phase::Writing);
  if (response_->body().file()) {
    SendFile();
    return;
  }
  AppendHead(*response_, head);
  WriteHeadAndBody(head, response_->body().View());
}

void Connection::WriteHeadAndBody(std::string_view head, std::string_view body) {
  // Head and body leave in one system call. Most answers fit the socket's
  // send buffer: written here and now, their memory is free before the loop
  // turns to the next connection. What does not fit goes on in the
  // background.
  const size_t total = head.size() + body.size();
  size_t sent = 0;
  beast::error_code ec;
  while (sent < total) {
    const size_t in_head = std::min(sent, head.size());
    const size_t in_body = sent - in_head;
    const std::array<asio::const_buffer, 2> rest{asio::buffer(head.data() + in_head, head.size() - in_head),
                                                 asio::buffer(body.data() + in_body, body.size() - in_body)};
    const size_t n = socket_.write_some(rest, ec);
    if (ec) break;
    sent += n;
  }
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    // The head's unsent part moves to the connection: the server's buffer
    // (or a kept head) serves the next answer.
    const size_t in_head = std::min(sent, head.size());
    const size_t in_body = sent - in_head;
    unsent_head_.assign(head.substr(in_head));
    const std::array<asio::const_buffer, 2> rest{asio::buffer(unsent_head_),
                                                 asio::buffer(body.data() + in_body, body.size() - in_body)};
    asio::async_write(socket_, rest, [self = shared_from_this()](beast::error_code e, size_t) {
      std::string().swap(self->unsent_head_);
      self->Written(e, true);
    });
    return;
  }
  Written(ec, false);
}

void Connection::SendFile() {
  serializer_.emplace(*response_);
  beast::error_code ec;
  while (!ec && !serializer_->is_done()) http::write_some(socket_, *serializer_, ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    http::async_write(socket_, *serializer_,
                      [self = shared_from_this()](beast::error_code e, size_t) { self->Written(e, true); });
    return;
  }
  Written(ec, false);
}

void Connection::Written(beast::error_code ec, bool later) {
  const bool keep_alive = keep_alive_;
  serializer_.reset();
  response_.reset();
  prepared_body_.reset();
  page_body_.clear();
  if (ec || !keep_alive || Ended()) {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    Close();
    return;
  }
  if (!later && buffer_.size() > 0) {
    // A pipelined request waits in the buffer: served from the loop, not
    // from inside the answer to the one before.
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      if (!self->Ended()) self->WaitForRequest();
    });
    return;
  }
  // The next read is armed at once, in this turn: with many connections,
  // each then waits one turn of the loop for its next answer, never two.
  WaitForRequest();
}

void Connection::Fail(int status, const std::string& detail) {
  Send(PlainStatus(11, status, detail), false, false);
}

void Connection::Expire() {
  beast::error_code ec;
  switch (RuleOf(phase_).late) {
    case Late::Answer408:
      Enter(Phase::Expired);
      socket_.cancel(ec);  // the read ends; it answers 408
      break;
    case Late::Close:
      Close();
      break;
    case Late::Nothing:
      break;
  }
  deadline_ = Clock::time_point::max();
}

void Connection::Close() {
  beast::error_code ec;
  Enter(Phase::Closing);
  socket_.close(ec);
}

void Connection::Enter(Phase phase) {
  const PhaseRule& rule = RuleOf(phase);
  if (rule.deadline == Deadline::None)
    deadline_ = Clock::time_point::max();
  else if (!rule.keeps_time)
    deadline_ = Clock::now() + TimeoutOf(rule.deadline, server_->options);
  phase_ = phase;
}

bool Connection::Ended() const { return phase_ == Phase::Closing || server_->connections.stopping(); }

void Connection::Log(const std::string& line) const { server_->services.WriteLog(kWebLogType, line); }

// ---- the table ----

Clock::duration ServerContext::SweepEvery() const {
  auto shortest = std::min({options.head_timeout, options.body_timeout, options.idle_timeout, options.write_timeout});
  return std::clamp<Clock::duration>(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
}

bool ConnectionTable::Full(const std::string& client, const WebServerOptions& options) const {
  auto held = per_client_.find(client);
  return (held != per_client_.end() && held->second >= options.max_client_connections) ||
         static_cast<int>(open_.size()) >= options.max_connections;
}

ConnectionTable::Place ConnectionTable::Add(Connection* c, const std::string& client) {
  ++per_client_[client];
  return open_.insert(open_.end(), c);
}

void ConnectionTable::Remove(Place place, const std::string& client) {
  open_.erase(place);
  auto it = per_client_.find(client);
  if (it != per_client_.end() && --it->second <= 0) {
    per_client_.erase(it);
    refusing_.erase(client);
  }
}

void ConnectionTable::Sweep() {
  const auto now = Clock::now();
  // Expire only closes sockets and cancels reads; nothing leaves the list here.
  for (Connection* c : open_)
    if (c->deadline() <= now) c->Expire();
}

void ConnectionTable::CloseAll() {
  stopping_ = true;
  for (Connection* c : open_) c->Close();
}

}  // namespace corvane::host
