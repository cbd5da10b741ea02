// One client connection of the web server, and the table the server keeps
// of them.
//
// A connection reads a request head and body within their deadlines and
// limits (see WebServerOptions), hands a request that passed them to the
// table's Serve, writes the answer it is given and waits for the next
// request on a kept-alive connection. Everything runs on the event loop.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "host/host_services.h"
#include "host/http_message.h"
#include "host/web_server.h"

namespace corvane::host {

class Connection;

// What the connections of one server share; used on the loop only.
class ConnectionTable {
 public:
  ConnectionTable(HostServices& host_services, WebServerOptions server_options)
      : services(host_services), options(std::move(server_options)) {}
  virtual ~ConnectionTable() = default;

  // Answers a request that passed the limits, now or later, through
  // Connection::Reply.
  virtual void Serve(const std::shared_ptr<Connection>& c) = 0;

  // How often Sweep should run: often enough for the shortest deadline.
  std::chrono::steady_clock::duration SweepEvery() const;
  // Ends what has passed its deadline (a late head is answered 408).
  void Sweep();
  // Closes every connection; they leave the table as their reads end.
  void CloseAll();
  // Whether a new connection from `client` is beyond the limits.
  bool Full(const std::string& client) const;

  HostServices& services;
  const WebServerOptions options;
  std::list<Connection*> open;
  std::unordered_map<std::string, int> per_client;
  std::set<std::string> refusing;  // client addresses told of their limit
  bool stopping = false;
};

// Where a connection comes from and arrived at.
struct Peer {
  std::string client;      // the client's address
  int remote_port = 0;
  std::string local_addr;  // the address the connection arrived at
  int local_port = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Idle, Head, Body, Serving, Writing, Closing };

  Connection(std::shared_ptr<ConnectionTable> table, boost::asio::ip::tcp::socket socket, std::string client);
  ~Connection();

  void Start() { WaitForRequest(); }
  // Called by the table's sweep when the deadline has passed.
  void Expire();
  void Close();

  Request& request() { return request_; }
  const Peer& peer() const { return peer_; }
  Clock::time_point deadline() const { return deadline_; }

  // The answer to the request being served.
  void Reply(Response res, bool keep_alive);

 private:
  void WaitForRequest();
  void WaitForBytes();
  void FirstBytes(boost::beast::error_code ec, size_t n);
  void BeginHead();
  void ReadSome();
  void Read(boost::beast::error_code ec, size_t n);
  void Parse();
  void ParseFailed(boost::beast::error_code ec);
  bool CheckHead();
  void Serve();
  void Fail(int status, const std::string& detail);
  // `later`: the write ended in the background, not inside Reply.
  void Written(boost::beast::error_code ec, bool later);
  void Log(const std::string& line) const;

  std::shared_ptr<ConnectionTable> table_;
  boost::asio::ip::tcp::socket socket_;
  Peer peer_;
  std::list<Connection*>::iterator place_;
  boost::beast::flat_buffer buffer_;
  std::array<char, 128> first_;  // the first bytes of a request, read while idle
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  Request request_;
  std::optional<Response> response_;
  std::optional<boost::beast::http::response_serializer<PageBody>> serializer_;
  Phase phase_ = Phase::Idle;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool header_checked_ = false;
  bool line_ended_ = false;  // the request line has arrived whole
  bool expired_ = false;
  bool keep_alive_ = false;
  bool head_only_ = false;
};

}  // namespace corvane::host
