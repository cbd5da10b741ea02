// One client connection of the web server, and the table of open ones.
//
// A connection owns its socket, its read buffer, its deadline and its phase.
// It reads a request head and body within their deadlines and limits (see
// WebServerOptions), makes the request object (web_request.h), hands it to
// the route it was given, writes the answer the route sends back through
// Reply and waits for the next request on a kept-alive connection.
// Everything runs on the event loop.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "host/host_services.h"
#include "host/http_message.h"
#include "host/web_request.h"
#include "host/web_server.h"

namespace corvane::host {

class Connection;

// The open connections of one server, counted per client address; on the
// loop only.
class ConnectionTable {
 public:
  using Place = std::list<Connection*>::iterator;

  // Whether a new connection from `client` is beyond the limits.
  bool Full(const std::string& client, const WebServerOptions& options) const;
  // Whether `client` is refused now for the first time since its last
  // connection closed (the refusal is logged once).
  bool FirstRefusal(const std::string& client) { return refusing_.insert(client).second; }

  Place Add(Connection* c, const std::string& client);
  void Remove(Place place, const std::string& client);

  // Ends what has passed its deadline (a late head is answered 408).
  void Sweep();
  // Closes every connection; they leave the table as their reads end. From
  // then on the server is stopping.
  void CloseAll();
  bool stopping() const { return stopping_; }
  bool empty() const { return open_.empty(); }

 private:
  std::list<Connection*> open_;
  std::unordered_map<std::string, int> per_client_;
  std::set<std::string> refusing_;  // client addresses told of their limit
  bool stopping_ = false;
};

// Answers a request that passed the limits, now or later, through
// Connection::Reply.
using Route = std::function<void(const std::shared_ptr<Connection>&)>;

// What the listener and the connections of one server share.
struct ServerContext {
  ServerContext(HostServices& host_services, WebServerOptions server_options, Route request_route)
      : services(host_services), options(std::move(server_options)), route(std::move(request_route)) {}

  // How often the table's Sweep should run: often enough for the shortest
  // deadline.
  std::chrono::steady_clock::duration SweepEvery() const;

  HostServices& services;
  const WebServerOptions options;
  const Route route;
  ConnectionTable connections;
  // Each answer's head is written here, then sent with its body; on the loop only.
  std::string head;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  // The steps of a connection's life; each has its deadline and what the
  // sweep does when it passes (the table in web_connection.cpp).
  enum class Phase {
    Idle,     // kept alive, waiting for the first byte of a request
    Line,     // the request line is arriving
    Head,     // the request line is whole, the header lines are arriving
    Body,     // the head passed the limits, the body is arriving
    Serving,  // the route has the request
    Writing,  // the answer is being written
    Expired,  // a late request: its read is cancelled, then it is answered 408
    Closing,  // the socket is closed; nothing more happens
  };

  Connection(std::shared_ptr<ServerContext> server, boost::asio::ip::tcp::socket socket, std::string client);
  ~Connection();

  void Start() { WaitForRequest(); }

  // The request being served; set from Serving until the answer is given.
  std::shared_ptr<const WebRequest> request() const { return request_; }
  const Peer& peer() const { return peer_; }
  bool closing() const { return phase_ == Phase::Closing; }

  // The answer to the request being served.
  void Reply(Response res, bool keep_alive);
  // The answer to the request being served whose only fields are
  // Cache-Control and Content-Type (status 200 to 599, not 204 or 304), its
  // head written without an answer object: the bytes Reply would write.
  void ReplyPage(int status, std::string_view cache_control, std::string_view content_type, PageText body,
                 bool keep_alive);
  // The answer to the request being served, kept alive, from a head made
  // before (the bytes Reply would write for it) and its body; for a HEAD
  // request the head alone. `head` need only last for the call.
  void ReplyPrepared(std::string_view head, std::shared_ptr<const std::string> body);

  // Called by the table's sweep when the deadline has passed.
  void Expire();
  void Close();
  Clock::time_point deadline() const { return deadline_; }

 private:
  // What CheckHead made of a request head.
  enum class HeadVerdict {
    Refused,     // answered with an error; the connection closes
    Continuing,  // "100 Continue" is on its way; reading goes on after it
    Accepted,    // read on
  };

  void WaitForRequest();
  void WaitForBytes();
  void FirstBytes(boost::beast::error_code ec, size_t n);
  void ReadSome();
  void Read(boost::beast::error_code ec, size_t n);
  void Parse();
  // Parse for the first bytes of a request, in first_ (`n` of them, fewer
  // than it holds).
  void ParseFirstBytes(size_t n);
  HeadVerdict CheckHead();
  void ParseFailed(boost::beast::error_code ec);
  void Serve();
  void Send(Response res, bool keep_alive, bool head_only);
  // An answer whose body is a file, through Beast's serializer.
  void SendFile();
  // The answer's head and body, in one write if they fit. `body` lives in
  // response_, page_body_ or prepared_body_ until the answer is written.
  void WriteHeadAndBody(std::string_view head, std::string_view body);
  // `later`: the write ended in the background, not inside Send.
  void Written(boost::beast::error_code ec, bool later);
  void Fail(int status, const std::string& detail);
  void Enter(Phase phase);
  bool Ended() const;
  void Log(const std::string& line) const;

  std::shared_ptr<ServerContext> server_;
  boost::asio::ip::tcp::socket socket_;
  Peer peer_;
  ConnectionTable::Place place_;
  boost::beast::flat_buffer buffer_;
  // The first bytes of a request, read while idle: room for a browser's
  // whole request head, so that it comes in one read and is parsed there.
  std::array<char, 1024> first_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<WebRequest> request_;
  std::optional<Response> response_;
  std::optional<boost::beast::http::response_serializer<PageBody>> serializer_;  // a file's answer
  std::shared_ptr<const std::string> prepared_body_;  // the body of a prepared answer
  PageText page_body_;  // the body of an answer given to ReplyPage
  bool keep_alive_ = false;  // of the answer being written
  std::string unsent_head_;  // what the socket did not take of an answer's head at once
  Phase phase_ = Phase::Idle;
  Clock::time_point deadline_ = Clock::time_point::max();
};

}  // namespace corvane::host
