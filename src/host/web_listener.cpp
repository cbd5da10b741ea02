#include "host/web_listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace corvane::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// After an accept fails for want of descriptors or memory, with no reserve
// descriptor to answer with, the next try waits this long instead of spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// The most connections taken from the queue in one turn of the loop.
constexpr int kAcceptBatch = 1024;

bool OutOfDescriptorsError(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec.value() == ENFILE;
}

}  // namespace

Listener::Listener(std::shared_ptr<ServerContext> server) : server_(std::move(server)) {}

Listener::~Listener() {
  if (reserve_fd_ >= 0) ::close(reserve_fd_);
}

void Listener::OpenReserve() {
  if (reserve_fd_ < 0) reserve_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

int Listener::Listen(const std::string& bind_address, int port) {
  const std::string where = bind_address + " port " + std::to_string(port);
  if (port < 0 || port > 65535) throw std::runtime_error("cannot listen on " + where + ": no such port");
  beast::error_code ec;
  auto address = asio::ip::make_address(bind_address, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + ": " + bind_address + " is no IP address");
  tcp::acceptor acceptor(server_->services.EventLoop());
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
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
  // The longest queue the system allows (net.core.somaxconn caps it), so a
  // burst of new connections waits instead of being dropped.
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  check("listen");
  // Accepting more than one connection a turn must not block.
  acceptor.non_blocking(true, ec);
  check("fcntl");
  const int bound = acceptor.local_endpoint().port();
  acceptor_.emplace(std::move(acceptor));
  sweep_.emplace(server_->services.EventLoop());
  pause_.emplace(server_->services.EventLoop());
  OpenReserve();
  return bound;
}

void Listener::Start() {
  Accept();
  Sweep();
}

void Listener::Close() {
  closed_ = true;
  beast::error_code ec;
  if (acceptor_) acceptor_->close(ec);
  if (sweep_) sweep_->cancel();
  if (pause_) pause_->cancel();
  // Their handlers come back cancelled and find the listener closed.
  acceptor_.reset();
  sweep_.reset();
  pause_.reset();
}

void Listener::Accept() {
  if (closed_ || server_->connections.stopping() || !acceptor_) return;
  acceptor_->async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->closed_ || self->server_->connections.stopping()) return;
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      self->Accepted(std::move(socket));
      self->AcceptWaiting();
      self->Accept();
    } else if (OutOfDescriptorsError(ec) && self->reserve_fd_ >= 0) {
      self->OutOfDescriptors();
    } else {
      // Out of memory, say, or no reserve: try again a little later.
      self->pause_->expires_after(kAcceptPause);
      self->pause_->async_wait([self](beast::error_code e) {
        if (!e) self->Accept();
      });
    }
  });
}

void Listener::Accepted(tcp::socket socket) {
  beast::error_code e;
  auto remote = socket.remote_endpoint(e);
  if (e) return;  // gone already
  short_of_descriptors_ = false;
  std::string client = remote.address().to_string();
  if (server_->connections.Full(client, server_->options))
    Refuse(socket, client);
  else
    std::make_shared<Connection>(server_, std::move(socket), std::move(client))->Start();
}

void Listener::AcceptWaiting() {
  // One connection per turn would leave the last of a burst waiting behind
  // every turn the others need: a thousand clients connecting at once would
  // wait seconds for their first answer. Those already queued come in now.
  beast::error_code ec;
  for (int i = 0; i < kAcceptBatch && !ec; ++i) {
    tcp::socket socket(server_->services.EventLoop());
    acceptor_->accept(socket, ec);
    // Nothing left (would_block), or a failure the next accept meets again.
    if (!ec) Accepted(std::move(socket));
  }
}

void Listener::OutOfDescriptors() {
  // The reserve descriptor makes room for the one connection at the head of
  // the queue, which is told so and closed.
  ::close(reserve_fd_);
  reserve_fd_ = -1;
  int fd = ::accept4(acceptor_->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) {
    if (!short_of_descriptors_) {
      short_of_descriptors_ = true;
      server_->services.WriteLog(kWebLogType, "Out of file descriptors: new connections are refused with 503 for now");
    }
    SendBusy(fd);
    ::close(fd);
  }
  OpenReserve();
  if (reserve_fd_ < 0) {
    // Not even the reserve is back: wait before the next try.
    pause_->expires_after(kAcceptPause);
    pause_->async_wait([self = shared_from_this()](beast::error_code e) {
      if (!e) {
        self->OpenReserve();
        self->Accept();
      }
    });
    return;
  }
  Accept();
}

void Listener::SendBusy(int fd) {
  // Written out once, as the connections write their answers; its length
  // counted from its body.
  static const std::string kBusy = [] {
    Response res = PlainStatus(11, 503, "too many connections");
    res.keep_alive(false);
    res.set(boost::beast::http::field::retry_after, "5");
    SetSecurityHeaders(res);
    res.prepare_payload();
    std::ostringstream out;
    out << res.base() << res.body().View();
    return out.str();
  }();
  // A fresh socket's send buffer is empty: this never blocks.
  ::send(fd, kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_RDWR);
}

void Listener::Refuse(tcp::socket& socket, const std::string& client) {
  if (server_->connections.FirstRefusal(client)) {
    server_->services.WriteLog(kWebLogType,
                              "Too many connections: new ones from " + client + " are refused with 503 for now");
  }
  SendBusy(socket.native_handle());
  beast::error_code ec;
  socket.close(ec);
}

void Listener::Sweep() {
  if (closed_ || server_->connections.stopping() || !sweep_) return;
  server_->connections.Sweep();
  sweep_->expires_after(server_->SweepEvery());
  sweep_->async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->Sweep();
  });
}

}  // namespace corvane::host
