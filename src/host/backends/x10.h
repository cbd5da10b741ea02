// X10 as a controller sees it: module addresses, the functions that travel on
// the power line and by radio, and what they do to a module's state.
//
// X10 is mostly one way: a module does not tell its state. What the host
// knows is what it last sent or heard; a state it has not seen is unknown.
//
// On the power line a command is an address frame per unit ("A1", "A3") and
// then a function frame for the house ("A On"); the function applies to every
// unit of that house addressed since the house's last function, and a further
// function without new addresses applies to the same units again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::host::backends {

// X10 addresses have units 1 to 16 in houses A to P.
inline constexpr int kX10MaxUnit = 16;

struct ModuleAddress {
  char house = 'A';  // 'A'..'P'
  int unit = 1;      // 1..16
  std::string Code() const { return std::string(1, house) + std::to_string(unit); }
  friend bool operator==(const ModuleAddress&, const ModuleAddress&) = default;
};

// The state the host keeps for a module.
struct ModuleState {
  enum class Kind { kUnknown, kOff, kOn, kDimmed };
  Kind kind = Kind::kUnknown;
  int level = 0;  // percent of full brightness: 100 on, 1..99 dimmed, 0 off
  static ModuleState Unknown() { return {}; }
  static ModuleState Off() { return {Kind::kOff, 0}; }
  static ModuleState On() { return {Kind::kOn, 100}; }
  // 0 or less is off, 100 or more on.
  static ModuleState Dimmed(int level);
  friend bool operator==(const ModuleState&, const ModuleState&) = default;
};

enum class X10Function { kOn, kOff, kDim, kBright, kAllUnitsOff, kAllLightsOn, kAllLightsOff };

// Dim and bright amounts are steps of 0 to 31, the whole range of a lamp
// module; one step is 100/31 percent. A module that takes fewer steps from
// full to dark (its "dim steps") makes each step count for more.
inline constexpr int kDimSteps = 31;

// How a dim level reaches a lamp module.
enum class DimMethod {
  kSteps,     // relative "dim"/"bright" steps from the state last sent or seen
  kExtended,  // "xdim": an absolute level (modules with extended code only)
};

// How the controller reaches one module.
struct ModuleRoute {
  bool radio = false;  // by radio ("rf"), not the power line ("pl")
  DimMethod dim_method = DimMethod::kSteps;
  int dim_steps = kDimSteps;  // 1..31
  friend bool operator==(const ModuleRoute&, const ModuleRoute&) = default;
};

// A function a controller reported for one house.
struct X10Event {
  char house = 'A';
  std::vector<int> units;  // the units addressed; house-wide functions ignore them
  X10Function function = X10Function::kOn;
  int steps = 0;             // for kDim and kBright
  bool transmitted = false;  // "Tx": sent by the controller (for a client of it), not heard
  bool radio = false;        // "RF" rather than the power line
  // An X10 security sensor's report ("RFSEC"): its address ("9B:26:80",
  // "0x3C"), with kOn for an alert and kOff for back to normal; house and
  // units are then unused.
  std::string security;
  // Whether the function is meant for every unit of the house.
  bool HouseWide() const;
};

// The state of a module after a function: nothing when the function does not
// touch it. Lamp modules (`lamp`) take every function; appliance modules
// ignore dim, bright and the "all lights" functions. A lamp that is off or
// unknown is taken to come on at full brightness before it dims or brightens
// (how X10 lamp modules answer a dim while off); a dim never goes below 1%.
// `dim_steps` is the module's range (a step is 100/dim_steps percent).
std::optional<ModuleState> ApplyFunction(const ModuleState& before, X10Function function, int steps, bool lamp,
                                         int dim_steps = kDimSteps);

// "On", "Off", "Dim", ... for the log.
std::string_view FunctionName(X10Function function);

// `s` with ASCII letters in lower case (device ids, mochad's words).
std::string Lower(std::string_view s);

}  // namespace corvane::host::backends
