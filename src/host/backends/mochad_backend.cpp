/*
 * Turns switch orders into mochad command lines and hands what the daemon reports to the listener.
 * Orders may come in on another thread, so they are checked there, while sending and the list of
 * awaited echoes stay on the event loop. The client calls back for each connection, loss and line;
 * an event matching the oldest awaited echo is swallowed, the others are passed on.
 */
#include "host/backends/mochad_backend.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace corvane::host::backends {

using Clock = std::chrono::steady_clock;

MochadBackend::MochadBackend(boost::asio::io_context& io, MochadBackendSettings settings, BackendListener& listener)
    : io_(io),
      settings_(std::move(settings)),
      listener_(listener),
      client_(io, settings_.connection,
              {[this] { OnConnected(); }, [this](std::string_view line) { Received(line); },
               [this](const std::string& why) { OnLost(why); }}) {}

void MochadBackend::Start() { client_.Start(); }

void MochadBackend::Stop() { client_.Stop(); }

std::string MochadBackend::Where() const {
  return "mochad at " + settings_.connection.host + ":" + std::to_string(settings_.connection.port);
}

std::string MochadBackend::Status() const { return Where() + ": " + client_.Describe(); }

// Echoes from an earlier connection cannot arrive on this one, so the decoder and the list start
// empty. The setting goes out ahead of any command and expects no answer, so silence after it does
// not count as a lock-up.
void MochadBackend::OnConnected() {
  decoder_.Reset();
  own_.clear();
  client_.Send(RadioToPowerLineOff(), false);
  if (reported_ != true) listener_.ConnectionChanged(true, "Connected to " + Where());
  reported_ = true;
}

void MochadBackend::OnLost(const std::string& why) {
  own_.clear();
  // An unset state equals neither true nor false, so the first failed try is reported; further
  // failures stay quiet until a connection has stood.
  if (reported_ == false) return;
  listener_.ConnectionChanged(false, (reported_ == true ? "Lost the connection to " : "Cannot connect to ") + Where() + ": " +
                                         why + "; trying again");
  reported_ = false;
}

std::optional<ModuleAddress> MochadBackend::Address(const std::string& code, std::string* why) {
  AddressCheck check = CheckModuleAddress(code);
  if (!check.address) {
    std::unique_lock lock(refusals_mu_);
    if (refusals_noted_.insert(code).second) {
      // Unlocked first, so a listener that calls back into Address does not deadlock.
      lock.unlock();
      listener_.Note(code + " is never sent to mochad: " + check.why);
    }
  }
  if (why) *why = check.why;
  return check.address;
}

void MochadBackend::Listed(const std::vector<std::string>& codes) {
  for (const auto& code : codes) Address(code, nullptr);
}

void MochadBackend::SendLines(char house, std::vector<MochadLine> lines) {
  auto send = [this, house, lines = std::move(lines)]() mutable {
    for (auto& line : lines) {
      const bool radio = line.text.rfind("rf ", 0) == 0;
      // Recorded only when the client took the line: the connection may have gone before a posted
      // batch runs, and then no echo follows.
      if (client_.Send(std::move(line.text), true)) own_.push_back({house, radio, Clock::now()});
    }
  };
  if (io_.get_executor().running_in_this_thread()) {
    send();
  } else {
    boost::asio::post(io_, std::move(send));
  }
}

SendResult MochadBackend::Send(const SwitchOrder& order) {
  std::string why;
  auto address = Address(order.code, &why);
  if (!address) return SendResult::Refused(why);
  if (!client_.Connected()) return SendResult::Refused(Where() + " is not connected");
  SendLines(address->house, CommandLines(*address, order.before, order.after, order.route));
  return {};
}

SendResult MochadBackend::SendHouse(const HouseOrder& order) {
  if (!client_.Connected()) return SendResult::Refused(Where() + " is not connected");
  if (!order.radio) {
    auto line = HouseLine(order.house, order.function);
    if (!line) return SendResult::Refused("no house-wide function");
    SendLines(order.house, {std::move(*line)});
    return {};
  }
  std::vector<MochadLine> lines;
  for (const auto& unit : order.units) {
    auto address = Address(unit.code, nullptr);
    if (!address) continue;
    ModuleRoute route = unit.route;
    // Set on a copy, so CommandLines gives "rf" lines even for a module usually switched over the
    // power line.
    route.radio = true;
    for (auto& line : CommandLines(*address, unit.before, unit.after, route)) lines.push_back(std::move(line));
  }
  SendLines(order.house, std::move(lines));
  return {};
}

void MochadBackend::Received(std::string_view line) {
  std::optional<X10Event> event = decoder_.Line(line);
  if (!event) return;
  // Echoes that never came are forgotten after a while.
  const auto horizon = Clock::now() - 2 * settings_.connection.answer_timeout;
  while (!own_.empty() && own_.front().when < horizon) own_.pop_front();
  // Only the house and medium of the oldest entry are compared. The echo of "pl A1 on" is an
  // address line, which gives no event, and a function line, which uses up the one entry.
  if (event->transmitted && event->security.empty() && !own_.empty() && own_.front().house == event->house &&
      own_.front().radio == event->radio) {
    own_.pop_front();
    return;
  }
  listener_.Heard(*event);
}

}  // namespace corvane::host::backends
