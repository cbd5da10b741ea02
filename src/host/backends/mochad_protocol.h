// The line protocol of mochad, the daemon that drives the CM15A and CM19A USB
// X10 controllers and serves their traffic on TCP port 1099.
//
// What the daemon sends, a line each, after a "MM/DD HH:MM:SS " time stamp:
//   Rx PL HouseUnit: A1              an address heard on the power line
//   Rx PL House: A Func: On          a function for house A (On, Off, Dim(n),
//                                    Bright(n), All units off, All lights on,
//                                    All lights off); n is 0..31 steps
//   Tx PL HouseUnit: A1              the same forms for what the controller
//   Tx PL House: A Func: Off         sent, for any of the daemon's clients
//   Rx RF HouseUnit: A1 Func: On     a radio command: address and function
//                                    in one line
//   Rx RF House: A Func: Dim         a radio dim or bright, for the unit last
//                                    addressed by radio in that house
//   Tx RF HouseUnit: A1 Func: On     the same for what the controller sent
//   Rx RFSEC Addr: 9B:26:80 Func: Contact_alert_min_DS10A
//                                    an X10 security sensor ("0x3C" for the
//                                    8-bit addresses): a function with
//                                    "_alert" is On, "_normal" Off; the rest
//                                    (arm, disarm, panic, ...) no event
// Anything else (status replies) is no module event.
//
// What it takes, a line each:
//   pl A1 on | pl A1 off | pl A1 dim N | pl A1 bright N   N: 1..31 steps
//   pl A1 xdim N                     extended preset dim, N: 1..63
//   pl A all_units_off | pl A all_lights_on | pl A all_lights_off
//                                    the house-wide functions (power line
//                                    only: radio has none)
//   rf A1 on | rf A1 off | rf A1 dim | rf A1 bright
//                                    by radio (a CM19A has nothing else); a
//                                    radio dim or bright is one press, with
//                                    no amount
//   rftopl 0                         do not repeat radio commands onto the
//                                    power line
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/backends/x10.h"

namespace corvane::host::backends {

// A radio dim or bright names no amount; one press counts as this many steps.
inline constexpr int kRadioDimSteps = 2;

// Turns the daemon's lines into module events, keeping the addresses of each
// house between an address line and its function line.
class MochadDecoder {
 public:
  // One line (without its line break); an event when the line carries a
  // function, nothing for an address line or any other line.
  std::optional<X10Event> Line(std::string_view line);
  // Forgets every address (a new connection: a half-seen command is lost).
  void Reset();

 private:
  struct House {
    std::vector<int> units;
    bool after_function = false;  // the next address starts a new list
  };
  std::array<House, 16> power_line_{};
  std::array<int, 16> radio_unit_{};  // last unit addressed by radio; 0 none
};

// A device code as the daemon may be given it: a house letter A to P and a
// unit 1 to 16. Anything else is refused, with the reason: the daemon's own
// parser turns unit 0, a unit above 16 and a bare house code into a command
// for the whole house, so "pl A17 on" would switch whatever units of house A
// were addressed last.
struct AddressCheck {
  std::optional<ModuleAddress> address;
  std::string why;  // when refused
};
AddressCheck CheckModuleAddress(std::string_view code);

struct MochadLine {
  std::string text;  // ends in "\n"
  X10Function function = X10Function::kOn;
};

// The lines that switch the module at `address` from `before` to `after`,
// with R the route's dim steps (31 unless the module takes fewer):
//   after on                 pl A1 on
//   after off                pl A1 off
//   after dimmed to L, kSteps:
//     from on or dimmed C    pl A1 dim S   S = (C - L) * R / 100, rounded, at least 1
//                            pl A1 bright S   when L is above C
//                            (nothing when L equals C)
//     from off or unknown    pl A1 on, then pl A1 dim S with S = (100 - L) * R / 100
//   after dimmed to L, kExtended:
//                            pl A1 xdim X   X = L * 63 / 100, rounded, at least 1
// By radio the same with "rf", except that a dim or bright of S steps is
// S / kRadioDimSteps presses (rounded, at least 1), a line each, and there is
// no xdim (steps are sent).
// An unknown `after` sends nothing.
std::vector<MochadLine> CommandLines(const ModuleAddress& address, const ModuleState& before,
                                     const ModuleState& after, const ModuleRoute& route);

// "pl A all_units_off\n" and the like; nothing for a function that is not
// house-wide.
std::optional<MochadLine> HouseLine(char house, X10Function function);

// "rftopl 0\n"
std::string RadioToPowerLineOff();

}  // namespace corvane::host::backends
