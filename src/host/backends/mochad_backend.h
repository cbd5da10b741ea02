// The device back-end for an X10 controller behind the mochad daemon.
//
// A switch goes out as the daemon's "pl" lines, or "rf" lines for a module
// routed by radio (see CommandLines for dimming); a house-wide function as
// one "pl" line, or by radio as a switch of each listed module it reaches;
// codes the daemon would misread (unit 0, units above 16, a bare house code)
// are refused before anything is sent and named in the log once (when the
// device list names them, or at the first switch). While there
// is no connection a switch is refused rather than kept: a lamp switched
// hours after the click would surprise more than one that did not switch.
//
// The functions the daemon reports go to the listener, except the echoes of
// this back-end's own commands (the host has applied those already); a "Tx"
// line for another client of the daemon is news like an "Rx" line. At each
// connection "rftopl 0" tells the daemon not to repeat radio commands onto
// the power line.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "host/backends/device_backend.h"
#include "host/backends/mochad_client.h"
#include "host/backends/mochad_protocol.h"

namespace corvane::host::backends {

struct MochadBackendSettings {
  MochadSettings connection;
  // The defaults for devices whose list line does not say.
  ModuleRoute route;
};

class MochadBackend : public DeviceBackend {
 public:
  MochadBackend(boost::asio::io_context& io, MochadBackendSettings settings, BackendListener& listener);

  void Start() override;
  void Stop() override;
  SendResult Send(const SwitchOrder& order) override;
  SendResult SendHouse(const HouseOrder& order) override;
  bool Online() const override { return client_.Connected(); }
  void Listed(const std::vector<std::string>& codes) override;
  std::string Status() const override;
  bool KeepsListedStates() const override { return false; }

  bool Connected() const { return client_.Connected(); }

 private:
  // The address for `code`, or nothing (and a note, once per code).
  std::optional<ModuleAddress> Address(const std::string& code, std::string* why);
  // Sends `lines` on the loop, each expecting its echo.
  void SendLines(char house, std::vector<MochadLine> lines);
  void OnConnected();
  void OnLost(const std::string& why);
  void Received(std::string_view line);
  std::string Where() const;

  boost::asio::io_context& io_;
  MochadBackendSettings settings_;
  BackendListener& listener_;
  MochadClient client_;
  MochadDecoder decoder_;
  // Houses of the functions sent and not yet echoed, oldest first.
  struct Sent {
    char house;
    bool radio;
    std::chrono::steady_clock::time_point when;
  };
  std::deque<Sent> own_;
  std::mutex refusals_mu_;
  std::set<std::string> refusals_noted_;
  std::optional<bool> reported_;  // the connection state last reported
};

}  // namespace corvane::host::backends
