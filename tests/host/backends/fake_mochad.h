// A stand-in for the mochad daemon on loopback, on the test's event loop.
//
// It takes connections, records the lines its clients send, and answers a
// "pl" command the way the daemon does: by sending the address and function
// it put on the power line ("Tx PL HouseUnit: A1", "Tx PL House: A Func: On";
// "Tx PL House: A Func: All units off" for "pl A all_units_off") to every
// client, and an "rf" command with the radio frame it sent ("Tx RF
// HouseUnit: A1 Func: On"). A test makes it report traffic (a wall switch, a remote),
// lock up (it keeps the connections and answers nothing), drop its clients,
// take connections and close them at once, or go away altogether.
#pragma once

#include <fcntl.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace corvane::host::backends::testing {

class FakeMochad {
 public:
  using tcp = boost::asio::ip::tcp;

  // Listens on a free loopback port.
  explicit FakeMochad(boost::asio::io_context& io) : io_(io) { Listen(); }
  ~FakeMochad() { GoAway(); }

  uint16_t port() const { return port_; }

  // Listens (again) on its port.
  void Listen() {
    acceptor_ = std::make_unique<tcp::acceptor>(io_);
    tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port_);
    acceptor_->open(at.protocol());
    acceptor_->set_option(tcp::acceptor::reuse_address(true));
    // Not inherited by a broker a test starts later: it would keep the port.
    ::fcntl(acceptor_->native_handle(), F_SETFD, FD_CLOEXEC);
    acceptor_->bind(at);
    acceptor_->listen();
    port_ = acceptor_->local_endpoint().port();
    Accept();
  }

  // The daemon exits: no listener, no clients.
  void GoAway() {
    if (acceptor_) {
      boost::system::error_code ignored;
      acceptor_->close(ignored);
      acceptor_.reset();
    }
    DropClients();
  }

  void DropClients() {
    for (auto& c : clients_) c->Close();
    clients_.clear();
  }

  void LockUp(bool locked) { locked_ = locked; }
  void CloseOnAccept(bool close) { close_on_accept_ = close; }

  // Sends a line of traffic to every client, time-stamped as the daemon does.
  void Report(const std::string& line) {
    for (auto& c : clients_) c->Write("01/02 03:04:05 " + line + "\n");
  }
  // Sends raw bytes to every client.
  void SendRaw(const std::string& bytes) {
    for (auto& c : clients_) c->Write(bytes);
  }

  const std::vector<std::string>& received() const { return received_; }
  int connections() const { return connections_; }
  size_t clients() const { return clients_.size(); }

 private:
  struct Client : std::enable_shared_from_this<Client> {
    Client(FakeMochad& d, tcp::socket s) : daemon(d), socket(std::move(s)) {}
    FakeMochad& daemon;
    tcp::socket socket;
    boost::asio::streambuf in;
    bool closed = false;

    void Read() {
      auto self = shared_from_this();
      boost::asio::async_read_until(socket, in, '\n', [self](boost::system::error_code ec, size_t n) {
        if (ec || self->closed) return;
        std::string line(boost::asio::buffers_begin(self->in.data()), boost::asio::buffers_begin(self->in.data()) + n - 1);
        self->in.consume(n);
        if (self->daemon.locked_) return;  // reads nothing more, answers nothing
        self->daemon.received_.push_back(line);
        self->daemon.Answer(line);
        self->Read();
      });
    }
    void Write(std::string bytes) {
      auto self = shared_from_this();
      auto data = std::make_shared<std::string>(std::move(bytes));
      boost::asio::async_write(socket, boost::asio::buffer(*data), [self, data](boost::system::error_code, size_t) {});
    }
    void Close() {
      closed = true;
      boost::system::error_code ignored;
      socket.close(ignored);
    }
  };

  void Accept() {
    acceptor_->async_accept([this, acceptor = acceptor_.get()](boost::system::error_code ec, tcp::socket s) {
      if (ec || acceptor != acceptor_.get()) return;
      ++connections_;
      ::fcntl(s.native_handle(), F_SETFD, FD_CLOEXEC);
      auto client = std::make_shared<Client>(*this, std::move(s));
      if (close_on_accept_) {
        client->Close();
      } else {
        clients_.push_back(client);
        client->Read();
      }
      Accept();
    });
  }

  // "pl a1 dim 5" → the address and the function, to every client.
  void Answer(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
      if (c == ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (words.size() < 3 || (words[0] != "pl" && words[0] != "rf")) return;
    std::string code = words[1];
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string function = words[2];
    if (function == "on") function = "On";
    if (function == "off") function = "Off";
    if (words[0] == "rf") {
      if (function == "dim") function = "Dim";
      if (function == "bright") function = "Bright";
      Report("Tx RF HouseUnit: " + code + " Func: " + function);
      return;
    }
    if (code.size() == 1) {
      const char* house_wide = function == "all_units_off"    ? "All units off"
                               : function == "all_lights_on"  ? "All lights on"
                               : function == "all_lights_off" ? "All lights off"
                                                              : nullptr;
      if (house_wide) Report("Tx PL House: " + code + " Func: " + house_wide);
      return;
    }
    if ((function == "dim" || function == "bright") && words.size() > 3) {
      function = std::string(function == "dim" ? "Dim(" : "Bright(") + words[3] + ")";
    }
    Report("Tx PL HouseUnit: " + code);
    Report("Tx PL House: " + code.substr(0, 1) + " Func: " + function);
  }

  boost::asio::io_context& io_;
  std::unique_ptr<tcp::acceptor> acceptor_;
  uint16_t port_ = 0;
  std::vector<std::shared_ptr<Client>> clients_;
  std::vector<std::string> received_;
  int connections_ = 0;
  bool locked_ = false;
  bool close_on_accept_ = false;
};

}  // namespace corvane::host::backends::testing
