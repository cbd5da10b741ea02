// A device back-end: where the host's X10 commands go, and where news of
// modules switched elsewhere (a wall switch, a remote) comes from.
//
// The host keeps the device table (from the device list) and the states; a
// back-end carries out a switch the host has decided on (the plug-in's
// ExecX10, /ctrl, MQTT) and reports the functions it hears, which the host
// applies to the same table and announces with the same status events.
// The simulated back-end, the default, sends nothing anywhere: the table's
// state is the device.
//
// A back-end lives on the host's event loop: its members are called on the
// loop's thread (Send also from others) and it calls its listener there.
#pragma once

#include <string>
#include <vector>

#include "host/backends/x10.h"

namespace corvane::host::backends {

// A switch the host decided on: the device `code` (as the host knows it, "A1"
// or "B20") goes from `before` to `after`.
struct SwitchOrder {
  std::string code;
  ModuleState before;
  ModuleState after;
  bool lamp = false;  // the device can dim
  ModuleRoute route;
};

// A house-wide function (All Units Off, All Lights On, All Lights Off) for
// `house`, with the listed modules it reaches (for a controller that has to
// send them one by one: radio has no house-wide functions).
struct HouseOrder {
  char house = 'A';
  X10Function function = X10Function::kAllUnitsOff;
  bool radio = false;
  std::vector<SwitchOrder> units;
};

// Whether an order went out, and why not.
struct SendResult {
  bool sent = true;
  std::string why;
  static SendResult Refused(std::string why) { return {false, std::move(why)}; }
};

class BackendListener {
 public:
  virtual ~BackendListener() = default;
  // A function the controller heard, or sent for another of its clients.
  virtual void Heard(const X10Event& event) = 0;
  // The connection came up or went down (once per change); `text` says how.
  virtual void ConnectionChanged(bool connected, const std::string& text) = 0;
  // Anything else worth a log entry.
  virtual void Note(const std::string& text) = 0;
};

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  virtual void Start() = 0;
  // Closes connections and cancels timers; the loop may then run out.
  virtual void Stop() = 0;
  // Safe from any thread: from another one, the lines go out on the loop.
  virtual SendResult Send(const SwitchOrder& order) = 0;
  virtual SendResult SendHouse(const HouseOrder& order) = 0;
  // Whether switches can go out now (the controller is connected).
  virtual bool Online() const = 0;
  // The device codes of the list, at start and after each change (a
  // back-end may name the ones it can never reach).
  virtual void Listed(const std::vector<std::string>& codes) {}
  // One line for the host's status page.
  virtual std::string Status() const = 0;
  // Whether the device list's starting states stand for the modules. A real
  // controller cannot ask X10 modules, so its devices start unknown.
  virtual bool KeepsListedStates() const = 0;
};

// The devices of the device list, switched in the table only.
class SimulatedBackend : public DeviceBackend {
 public:
  void Start() override {}
  void Stop() override {}
  SendResult Send(const SwitchOrder&) override { return {}; }
  SendResult SendHouse(const HouseOrder&) override { return {}; }
  bool Online() const override { return true; }
  std::string Status() const override { return "simulated devices from the device list"; }
  bool KeepsListedStates() const override { return true; }
};

}  // namespace corvane::host::backends
