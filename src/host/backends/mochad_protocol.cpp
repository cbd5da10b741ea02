/*
 * Translates between the daemon's text and the host's X10 types, without any input or output of
 * its own. Incoming lines are split into words and matched by the decoder, which remembers the
 * addressed units of each house because a power line command arrives as address lines followed by
 * a function line. It therefore needs the lines in the order received, and a Reset when the stream
 * breaks. In the other direction a device code is checked first, then the module's old and new
 * state are turned into the lines that make the change.
 */
#include "host/backends/mochad_protocol.h"

#include <algorithm>
#include <cctype>

namespace corvane::host::backends {

namespace {

// The words are views into the text of `line` and valid only as long as it is.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool Is(std::string_view word, std::string_view expected) {
  // The sizes are compared first because std::equal reads as many characters from `expected` as
  // `word` has.
  return word.size() == expected.size() &&
         std::equal(word.begin(), word.end(), expected.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// Takes either letter case and returns the capital, so that the result less 'A' is an index from 0
// to 15 into the decoder's arrays.
std::optional<char> HouseLetter(std::string_view word) {
  if (word.size() != 1) return std::nullopt;
  char h = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (h < 'A' || h > 'P') return std::nullopt;
  return h;
}

// Digits only, at most `max_digits`, no sign.
std::optional<int> Number(std::string_view digits, size_t max_digits) {
  // The limit also keeps the value within an int: callers allow 2 or 3 digits, so at most 999.
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

struct Function {
  X10Function function;
  // Empty when the text names no amount; the decoder then fills in a default that depends on the
  // medium.
  std::optional<int> steps;
};

// "On", "All units off", "Dim(12)", "Bright" (any letter case).
std::optional<Function> ParseFunction(std::string_view text) {
  const std::string f = Lower(text);
  if (f == "on") return Function{X10Function::kOn, {}};
  if (f == "off") return Function{X10Function::kOff, {}};
  if (f == "all units off") return Function{X10Function::kAllUnitsOff, {}};
  if (f == "all lights on") return Function{X10Function::kAllLightsOn, {}};
  if (f == "all lights off") return Function{X10Function::kAllLightsOff, {}};
  for (auto [name, function] : {std::pair{std::string_view("dim"), X10Function::kDim},
                                std::pair{std::string_view("bright"), X10Function::kBright}}) {
    if (f == name) return Function{function, {}};
    if (f.size() > name.size() + 2 && f.compare(0, name.size(), name) == 0 && f[name.size()] == '(' &&
        f.back() == ')') {
      // "dim(12)" has 7 characters, so 2 are taken from position 4. An amount above kDimSteps is
      // cut to it, while a fourth digit or a non-digit rejects the function.
      auto n = Number(std::string_view(f).substr(name.size() + 1, f.size() - name.size() - 2), 3);
      if (!n) return std::nullopt;
      return Function{function, std::min(*n, kDimSteps)};
    }
  }
  return std::nullopt;
}

std::string Join(const std::vector<std::string_view>& words, size_t from) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

// Rounds halves up for values that are not negative: 150 over 100 gives 2, 149 over 100 gives 1.
int Round(int numerator, int denominator) { return (numerator + denominator / 2) / denominator; }

// A small change still gets one step: 40 percent of 31 steps is 12.4 and gives 12, 1 percent is
// 0.31 and gives 1.
int Steps(int percent, int range) { return std::clamp(Round(percent * range, 100), 1, range); }

MochadLine Line(const ModuleAddress& a, bool radio, std::string_view verb, X10Function function,
                std::optional<int> amount = {}) {
  std::string text = std::string(radio ? "rf " : "pl ") + a.Code() + " " + std::string(verb);
  if (amount) text += " " + std::to_string(*amount);
  text += "\n";
  return {std::move(text), function};
}

}  // namespace

void MochadDecoder::Reset() {
  power_line_ = {};
  radio_unit_ = {};
}

namespace {

// "Rx RFSEC Addr: 9B:26:80 Func: Motion_alert_MS10A" from the "Addr:" word on.
std::optional<X10Event> SecurityEvent(const std::vector<std::string_view>& words, size_t at, bool transmitted) {
  if (words.size() != at + 4 || !Is(words[at], "Addr:") || !Is(words[at + 2], "Func:")) return std::nullopt;
  std::string address(words[at + 1].substr(0, 16));
  for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper-casing has turned "0x3C" into "0X3C"; this restores the prefix.
  if (address.size() > 2 && address[1] == 'X') address[1] = 'x';
  const std::string function = Lower(words[at + 3]);
  X10Event event;
  event.radio = true;
  event.transmitted = transmitted;
  event.security = address;
  if (function.find("_alert") != std::string::npos) {
    event.function = X10Function::kOn;
  } else if (function.find("_normal") != std::string::npos) {
    event.function = X10Function::kOff;
  } else {
    return std::nullopt;
  }
  return event;
}

}  // namespace

std::optional<X10Event> MochadDecoder::Line(std::string_view line) {
  const auto words = Words(line);
  // Searching for the direction word skips the time stamp whatever its form. Without one, `at`
  // ends at the word count and the length check rejects the line.
  size_t at = 0;
  while (at < words.size() && !Is(words[at], "Rx") && !Is(words[at], "Tx")) ++at;
  // Direction, medium, "HouseUnit:"/"House:", the code, and more.
  if (words.size() < at + 4) return std::nullopt;
  if (Is(words[at + 1], "RFSEC")) return SecurityEvent(words, at + 2, Is(words[at], "Tx"));
  X10Event event;
  event.transmitted = Is(words[at], "Tx");
  if (Is(words[at + 1], "RF")) {
    event.radio = true;
  } else if (!Is(words[at + 1], "PL")) {
    return std::nullopt;
  }
  const std::string_view kind = words[at + 2];
  const std::string_view code = words[at + 3];
  std::optional<Function> function;
  if (words.size() > at + 5 && Is(words[at + 4], "Func:")) {
    // A function can be several words, as in "All units off", so the rest of the line is joined
    // again.
    function = ParseFunction(Join(words, at + 5));
    if (!function) return std::nullopt;
  } else if (words.size() != at + 4) {
    return std::nullopt;
  }

  if (Is(kind, "HouseUnit:")) {
    auto house = HouseLetter(code.substr(0, std::min<size_t>(code.size(), 1)));
    auto unit = Number(code.substr(std::min<size_t>(code.size(), 1)), 2);
    if (!house || !unit || *unit < 1 || *unit > kX10MaxUnit) return std::nullopt;
    const int h = *house - 'A';
    if (event.radio) {
      // The radio form names address and function together.
      if (!function) return std::nullopt;
      // Kept because a later radio dim or bright names only the house.
      radio_unit_[h] = *unit;
      event.house = *house;
      event.units = {*unit};
      event.function = function->function;
      event.steps = function->steps.value_or(kRadioDimSteps);
      return event;
    }
    if (function) return std::nullopt;
    House& state = power_line_[h];
    // Addresses gather until a function arrives and then stay for further functions: A1, A3, On
    // reaches units 1 and 3, a Dim after it reaches the same two, and a following A5 starts a new
    // list holding 5 alone.
    if (state.after_function) {
      state.units.clear();
      state.after_function = false;
    }
    if (std::find(state.units.begin(), state.units.end(), *unit) == state.units.end()) state.units.push_back(*unit);
    return std::nullopt;
  }

  if (!Is(kind, "House:") || !function) return std::nullopt;
  auto house = HouseLetter(code);
  if (!house) return std::nullopt;
  const int h = *house - 'A';
  event.house = *house;
  event.function = function->function;
  if (event.radio) {
    event.steps = function->steps.value_or(kRadioDimSteps);
    if (!event.HouseWide()) {
      // Zero means no unit of this house was addressed by radio since the last Reset, so the
      // target is unknown.
      if (radio_unit_[h] == 0) return std::nullopt;
      event.units = {radio_unit_[h]};
    }
    return event;
  }
  event.steps = function->steps.value_or(0);
  House& state = power_line_[h];
  state.after_function = true;
  if (!event.HouseWide()) {
    // A function with no unit addressed reaches no module.
    if (state.units.empty()) return std::nullopt;
    event.units = state.units;
  }
  return event;
}

AddressCheck CheckModuleAddress(std::string_view code) {
  auto refused = [&](std::string why) { return AddressCheck{std::nullopt, std::move(why)}; };
  const std::string shown(code.substr(0, 16));
  if (code.empty()) return refused("no device code");
  auto house = HouseLetter(code.substr(0, 1));
  if (!house) return refused("\"" + shown + "\" has no X10 house code A to P");
  if (code.size() == 1) return refused("\"" + shown + "\" has no unit: it would switch the whole house");
  // Three digits are let through so that "A17" and "A100" are refused for their range; "A1000" is
  // refused as having no unit number. "a01" passes as A1.
  auto unit = Number(code.substr(1), 3);
  if (!unit) return refused("\"" + shown + "\" has no unit number");
  if (*unit == 0) return refused("\"" + shown + "\" has unit 0: it would switch the whole house");
  if (*unit > kX10MaxUnit) {
    return refused("\"" + shown + "\": X10 units go from 1 to 16; the daemon would take it for the whole house");
  }
  return {ModuleAddress{*house, *unit}, {}};
}

std::vector<MochadLine> CommandLines(const ModuleAddress& a, const ModuleState& before, const ModuleState& after,
                                     const ModuleRoute& route) {
  using Kind = ModuleState::Kind;
  const bool rf = route.radio;
  switch (after.kind) {
    case Kind::kUnknown:
      return {};
    case Kind::kOn:
      return {Line(a, rf, "on", X10Function::kOn)};
    case Kind::kOff:
      return {Line(a, rf, "off", X10Function::kOff)};
    case Kind::kDimmed:
      break;
  }
  const int target = std::clamp(after.level, 1, 99);
  // This sets a level outright, so `before` plays no part: 50 percent gives 3150 over 100, rounded
  // to 32.
  if (route.dim_method == DimMethod::kExtended && !rf) {
    return {Line(a, false, "xdim", X10Function::kDim, std::max(1, Round(target * 63, 100)))};
  }
  // Held to at least 1 because std::clamp in Steps needs an upper bound no lower than its lower
  // one.
  const int range = std::clamp(route.dim_steps, 1, kDimSteps);
  std::vector<MochadLine> lines;
  auto change = [&](std::string_view verb, X10Function function, int percent) {
    const int steps = Steps(percent, range);
    if (!rf) return lines.push_back(Line(a, false, verb, function, steps));
    // At 2 steps a press, 12 steps become 6 lines and 5 steps become 3.
    for (int i = std::max(1, Round(steps, kRadioDimSteps)); i > 0; --i) lines.push_back(Line(a, true, verb, function));
  };
  if (before.kind == Kind::kOff || before.kind == Kind::kUnknown) {
    lines.push_back(Line(a, rf, "on", X10Function::kOn));
    // Counts down from full, where "on" is taken to leave the module: for 60 percent with 31
    // steps, "on" is followed by "dim 12".
    change("dim", X10Function::kDim, 100 - target);
    return lines;
  }
  // A module that is on counts as 100. Going from 80 to 50 is 30 percent, or 9 of 31 steps.
  const int from = before.kind == Kind::kDimmed ? before.level : 100;
  if (target < from) change("dim", X10Function::kDim, from - target);
  if (target > from) change("bright", X10Function::kBright, target - from);
  return lines;
}

std::optional<MochadLine> HouseLine(char house, X10Function function) {
  const char* verb = function == X10Function::kAllUnitsOff   ? "all_units_off"
                     : function == X10Function::kAllLightsOn  ? "all_lights_on"
                     : function == X10Function::kAllLightsOff ? "all_lights_off"
                                                              : nullptr;
  // Only capital letters pass here, unlike in HouseLetter.
  if (!verb || house < 'A' || house > 'P') return std::nullopt;
  return MochadLine{std::string("pl ") + house + " " + verb + "\n", function};
}

std::string RadioToPowerLineOff() { return "rftopl 0\n"; }

}  // namespace corvane::host::backends
