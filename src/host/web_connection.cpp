#include "host/web_connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <iterator>

#include "automation/object.h"

namespace corvane::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLogType = "Web";
constexpr size_t kReadChunk = 4096;

}  // namespace

// ---- the table ----

Clock::duration ConnectionTable::SweepEvery() const {
  auto shortest = std::min({options.head_timeout, options.body_timeout, options.idle_timeout, options.write_timeout});
  return std::clamp<Clock::duration>(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
}

void ConnectionTable::Sweep() {
  const auto now = Clock::now();
  // Expire only closes sockets and cancels reads; nothing leaves the list here.
  for (Connection* c : open)
    if (c->deadline() <= now) c->Expire();
}

void ConnectionTable::CloseAll() {
  stopping = true;
  for (Connection* c : open) c->Close();
}

bool ConnectionTable::Full(const std::string& client) const {
  auto held = per_client.find(client);
  return (held != per_client.end() && held->second >= options.max_client_connections) ||
         static_cast<int>(open.size()) >= options.max_connections;
}

// ---- one connection ----

Connection::Connection(std::shared_ptr<ConnectionTable> table, tcp::socket socket, std::string client)
    : table_(std::move(table)), socket_(std::move(socket)),
      buffer_(table_->options.max_head_bytes + kReadChunk) {
  peer_.client = std::move(client);
  ++table_->per_client[peer_.client];
  place_ = table_->open.insert(table_->open.end(), this);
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

Connection::~Connection() {
  table_->open.erase(place_);
  auto it = table_->per_client.find(peer_.client);
  if (it != table_->per_client.end() && --it->second <= 0) {
    table_->per_client.erase(it);
    table_->refusing.erase(peer_.client);
  }
}

void Connection::Log(const std::string& line) const { table_->services.WriteLog(kLogType, line); }

void Connection::Expire() {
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

void Connection::Close() {
  beast::error_code ec;
  phase_ = Phase::Closing;
  socket_.close(ec);
}

void Connection::Reply(Response res, bool keep_alive) {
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
  // The request is answered: its fields and body are not needed any more.
  request_ = {};
  response_.emplace(std::move(res));
  serializer_.emplace(*response_);
  keep_alive_ = keep_alive;
  phase_ = Phase::Writing;
  deadline_ = Clock::now() + table_->options.write_timeout;
  // Most answers fit the socket's send buffer: written here and now, their
  // memory is free before the loop turns to the next connection. What does
  // not fit goes on in the background.
  beast::error_code ec;
  while (!ec && !serializer_->is_done()) http::write_some(socket_, *serializer_, ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    http::async_write(socket_, *serializer_,
                      [self = shared_from_this()](beast::error_code e, size_t) { self->Written(e, true); });
    return;
  }
  Written(ec, false);
}

void Connection::WaitForRequest() {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(table_->options.max_head_bytes));
  parser_->body_limit(table_->options.max_body_bytes);
  header_checked_ = false;
  line_ended_ = false;
  expired_ = false;
  head_only_ = false;
  if (buffer_.size() > 0) {
    // The next request has begun to arrive already (pipelined).
    BeginHead();
    Parse();
    return;
  }
  // An idle connection keeps no read buffer: the first bytes of the next
  // request go into a few bytes of its own, and only then does it take one.
  buffer_.shrink_to_fit();
  phase_ = Phase::Idle;
  deadline_ = Clock::now() + table_->options.idle_timeout;
  WaitForBytes();
}

void Connection::WaitForBytes() {
  socket_.async_read_some(asio::buffer(first_), [self = shared_from_this()](beast::error_code ec, size_t n) {
    self->FirstBytes(ec, n);
  });
}

void Connection::FirstBytes(beast::error_code ec, size_t n) {
  if (phase_ == Phase::Closing || table_->stopping) return;
  if (ec) {
    Read(ec, 0);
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
  BeginHead();
  Parse();
}

void Connection::BeginHead() {
  phase_ = Phase::Head;
  deadline_ = Clock::now() + table_->options.head_timeout;
}

void Connection::ReadSome() {
  size_t room = buffer_.max_size() - buffer_.size();
  socket_.async_read_some(buffer_.prepare(std::min(room, kReadChunk)),
                          [self = shared_from_this()](beast::error_code ec, size_t n) { self->Read(ec, n); });
}

void Connection::Read(beast::error_code ec, size_t n) {
  if (phase_ == Phase::Closing || table_->stopping) return;
  if (ec) {
    if (expired_) {
      Log("The request of " + peer_.client + " took too long; answered 408");
      Fail(408, "the request took too long to arrive");
    }
    return;  // closed by the client or by the sweep
  }
  buffer_.commit(n);
  if (phase_ == Phase::Idle) BeginHead();
  Parse();
}

void Connection::Parse() {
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

void Connection::ParseFailed(beast::error_code ec) {
  if (ec == http::error::header_limit) {
    // No end of the request line yet: the target itself is too long.
    const bool line_ended = line_ended_;
    Log(std::string("A request head of ") + peer_.client + " was too large; answered " + (line_ended ? "431" : "414"));
    Fail(line_ended ? 431 : 414, line_ended ? "the request head is too large" : "the request target is too long");
  } else if (ec == http::error::body_limit) {
    Log("A request body of " + peer_.client + " was too large; answered 413");
    Fail(413, "the request body is larger than " + std::to_string(table_->options.max_body_bytes) + " bytes");
  } else {
    Fail(400, "the request is malformed");
  }
}

bool Connection::CheckHead() {
  const Request& req = parser_->get();
  const auto& o = table_->options;
  if (req.target().size() > o.max_target_bytes) {
    Log("A request target of " + peer_.client + " had " + std::to_string(req.target().size()) +
        " bytes; answered 414");
    Fail(414, "the request target is longer than " + std::to_string(o.max_target_bytes) + " bytes");
    return false;
  }
  size_t fields = static_cast<size_t>(std::distance(req.begin(), req.end()));
  if (fields > o.max_header_fields) {
    Log("A request of " + peer_.client + " had " + std::to_string(fields) + " header lines; answered 431");
    Fail(431, "more than " + std::to_string(o.max_header_fields) + " header lines");
    return false;
  }
  phase_ = Phase::Body;
  deadline_ = Clock::now() + o.body_timeout;
  parser_->eager(true);
  auto expect = req.find(http::field::expect);
  if (expect != req.end() && automation::EqualsNoCase(expect->value(), "100-continue") && !parser_->is_done() &&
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

void Connection::Serve() {
  phase_ = Phase::Serving;
  deadline_ = Clock::time_point::max();
  request_ = parser_->release();
  parser_.reset();
  head_only_ = request_.method() == http::verb::head;
  table_->Serve(shared_from_this());
}

void Connection::Fail(int status, const std::string& detail) {
  head_only_ = false;
  Reply(PlainStatus(11, status, detail), false);
}

void Connection::Written(beast::error_code ec, bool later) {
  serializer_.reset();
  response_.reset();
  if (ec || !keep_alive_ || phase_ == Phase::Closing || table_->stopping) {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    Close();
    return;
  }
  if (!later && buffer_.size() > 0) {
    // A pipelined request waits in the buffer: served from the loop, not
    // from inside the answer to the one before.
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      if (self->phase_ != Phase::Closing && !self->table_->stopping) self->WaitForRequest();
    });
    return;
  }
  // The next read is armed at once, in this turn: with many connections,
  // each then waits one turn of the loop for its next answer, never two.
  WaitForRequest();
}

}  // namespace corvane::host
