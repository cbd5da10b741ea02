#include "host/backends/x10.h"

#include <algorithm>
#include <cctype>

namespace corvane::host::backends {

ModuleState ModuleState::Dimmed(int level) {
  if (level <= 0) return Off();
  if (level >= 100) return On();
  return {Kind::kDimmed, level};
}

bool X10Event::HouseWide() const {
  return function == X10Function::kAllUnitsOff || function == X10Function::kAllLightsOn ||
         function == X10Function::kAllLightsOff;
}

std::optional<ModuleState> ApplyFunction(const ModuleState& before, X10Function function, int steps, bool lamp,
                                         int dim_steps) {
  const int range = std::clamp(dim_steps, 1, kDimSteps);
  const int percent = (std::clamp(steps, 0, range) * 100 + range / 2) / range;
  const int from = before.kind == ModuleState::Kind::kDimmed ? before.level : 100;
  switch (function) {
    case X10Function::kOn:
      return ModuleState::On();
    case X10Function::kOff:
    case X10Function::kAllUnitsOff:
      return ModuleState::Off();
    case X10Function::kAllLightsOn:
      if (!lamp) return std::nullopt;
      return ModuleState::On();
    case X10Function::kAllLightsOff:
      if (!lamp) return std::nullopt;
      return ModuleState::Off();
    case X10Function::kDim:
      if (!lamp) return std::nullopt;
      return ModuleState::Dimmed(std::max(1, from - percent));
    case X10Function::kBright:
      if (!lamp) return std::nullopt;
      return ModuleState::Dimmed(std::min(100, from + percent));
  }
  return std::nullopt;
}

std::string_view FunctionName(X10Function function) {
  switch (function) {
    case X10Function::kOn:
      return "On";
    case X10Function::kOff:
      return "Off";
    case X10Function::kDim:
      return "Dim";
    case X10Function::kBright:
      return "Bright";
    case X10Function::kAllUnitsOff:
      return "All units off";
    case X10Function::kAllLightsOn:
      return "All lights on";
    case X10Function::kAllLightsOff:
      return "All lights off";
  }
  return "?";
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace corvane::host::backends
