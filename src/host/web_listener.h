// The web server's listening socket: takes new connections on the event
// loop (all those waiting, each turn), refuses those beyond the limits with a
// 503, and runs the sweep that ends connections past their deadlines.
//
// Out of file descriptors (EMFILE), the connection waiting longest is taken
// with a descriptor kept in reserve for this and refused with a 503, so a
// client is told instead of left waiting; the listener goes on accepting and
// serves again as soon as descriptors are free.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <optional>
#include <string>

#include "host/web_connection.h"

namespace corvane::host {

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  explicit Listener(std::shared_ptr<ServerContext> server);
  ~Listener();

  // Binds and listens (not yet accepting); returns the bound port. Throws
  // std::runtime_error with the system's reason.
  int Listen(const std::string& address, int port);
  // Starts accepting and sweeping, on the loop.
  void Start();
  // Stops accepting and sweeping and closes the socket, on the loop.
  void Close();

 private:
  void Accept();
  void Accepted(boost::asio::ip::tcp::socket socket);
  // Takes the connections waiting in the queue now.
  void AcceptWaiting();
  void OutOfDescriptors();
  void Refuse(boost::asio::ip::tcp::socket& socket, const std::string& client);
  static void SendBusy(int fd);
  void Sweep();
  void OpenReserve();

  std::shared_ptr<ServerContext> server_;
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
  std::optional<boost::asio::steady_timer> sweep_;
  std::optional<boost::asio::steady_timer> pause_;
  int reserve_fd_ = -1;  // given up for a moment to take a connection when out of descriptors
  bool closed_ = false;
  bool short_of_descriptors_ = false;  // logged once until a connection is taken again
};

}  // namespace corvane::host
