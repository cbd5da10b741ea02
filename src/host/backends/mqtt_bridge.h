// The host's devices on an MQTT broker, with Home Assistant discovery (topics
// in mqtt_topics.h), through libmosquitto on an event loop the host hands in:
// the loop watches the client's socket and calls the library's read, write
// and housekeeping steps; the library runs no thread of its own.
//
// Connected, the bridge publishes "online" on the availability topic (the
// broker publishes the will, "offline", if the connection is lost), the
// back-end's availability, every device's discovery entries and state and
// every house's buttons (all retained), and listens for commands and for Home
// Assistant's "online" on homeassistant/status, which makes it publish the
// entries and states again. A device that leaves the device list loses its
// discovery entries and retained states, also when it left while the host
// was away: retained entries under this node that the host does not stand
// for are cleared at each connection. A command is cleared from the broker
// once seen (published retained, it would otherwise stay there for ever); a
// retained one found at connection is not carried out, so an old one does
// not switch a lamp at every connection. Commands name a device of the list;
// others are ignored.
//
// The broker is connected again after a failure, waiting `retry_min`,
// doubling up to `retry_max`; the waits start from `retry_min` again only
// after a connection that lasted `retry_max`. The password goes to the
// library only, never to a log or a status text.
//
// Use it on the loop's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/backends/mqtt_topics.h"

namespace boost::asio {
class io_context;
}

namespace corvane::host::backends {

struct MqttSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 1883;
  std::string user;      // empty: none
  std::string password;  // never logged
  std::string base = "corvane";
  std::string discovery_prefix = "homeassistant";
  std::string client_id;  // empty: "corvane-" and the node id (the host gives one unique to its site)
  int keepalive_seconds = 30;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds retry_min{1000};
  std::chrono::milliseconds retry_max{60000};
};

class MqttBridge {
 public:
  struct Handlers {
    // A command for a device of the list: "on", "off", or "dim" with 0..100.
    std::function<void(const std::string& code, const std::string& command, int level)> command;
    // A house-wide function for a house.
    std::function<void(char house, X10Function function)> house;
    // Once per change of the connection.
    std::function<void(bool connected, const std::string& text)> connection;
    std::function<void(const std::string& text)> note;
  };

  MqttBridge(boost::asio::io_context& io, MqttSettings settings, Handlers handlers);
  // Without Stop the connection just ends, and the broker publishes the will.
  ~MqttBridge();
  MqttBridge(const MqttBridge&) = delete;
  MqttBridge& operator=(const MqttBridge&) = delete;

  // Empty, or why the settings cannot be used (then Start does nothing).
  std::string Problem() const;
  void Start();
  // Publishes "offline", disconnects cleanly and calls `done` (at once when
  // there is no connection; after a few seconds at most).
  void Stop(std::function<void()> done = {});

  // The whole device list: discovery entries for new devices, removal for
  // gone ones, and states.
  void SetDevices(std::vector<MqttDevice> devices);
  // One device's new state.
  void StateChanged(const std::string& code, const ModuleState& state);
  // A device's state, published even when unchanged: after a command that
  // failed, an optimistic Home Assistant shows a state the device never
  // reached until it hears the real one.
  void Confirm(const std::string& code, const ModuleState& state);
  // Whether the device back-end can switch (entities are unavailable while
  // it cannot).
  void SetBackendOnline(bool online);
  // A remote's button was pressed (On or Off): its device trigger fires.
  void Triggered(const std::string& code, bool on);

  bool Connected() const;
  // "connected to 127.0.0.1:1883 as corvane-corvane since 14:02:11" or why not.
  std::string Status() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace corvane::host::backends
