/*
 * Finds built-ins and named constants by name, ignoring letter case, and runs built-ins once their
 * argument count has been checked. Two hash tables, each filled on its first lookup, map
 * lower-cased names to entries that the library areas own, so a lookup returns a pointer and
 * copies nothing.
 */
#include "script/library.h"

#include <unordered_map>

#include "script/lib/support.h"

namespace corvane::script {

// Before any Rnd, Rnd(0) gives the seed's own value (0x50000 / 2^24).
LibraryContext::LibraryContext() : rnd_seed(0x50000), last_rnd(static_cast<float>(0x50000) / 16777216.0f) {}

namespace {

template <class T>
using ByName = std::unordered_map<std::string, T>;

const ByName<const Builtin*>& Builtins() {
  // `emplace` keeps the first entry for a key, so if two areas listed the same name, the earlier
  // area would win.
  static const ByName<const Builtin*> table = [] {
    ByName<const Builtin*> t;
    for (auto area : {lib::StringBuiltins(), lib::ConversionBuiltins(), lib::TypeBuiltins(), lib::ArrayBuiltins(),
                      lib::MathBuiltins(), lib::DateBuiltins(), lib::FormatBuiltins(),
                      lib::EnvironmentBuiltins()})
      for (const Builtin& b : area) t.emplace(automation::Lower(b.name), &b);
    return t;
  }();
  return table;
}

const ByName<const Variant*>& ConstantTable() {
  static const ByName<const Variant*> table = [] {
    ByName<const Variant*> t;
    // The table keeps the address of each value, so `Constants()` must hand out storage that
    // outlives the table.
    for (const auto& c : lib::Constants()) t.emplace(automation::Lower(c.name), &c.value);
    return t;
  }();
  return table;
}

}  // namespace

const Builtin* FindBuiltin(std::string_view name) {
  const auto& t = Builtins();
  auto it = t.find(automation::Lower(name));
  return it == t.end() ? nullptr : it->second;
}

Variant CallBuiltin(const Builtin& builtin, std::span<const Variant> args, LibraryContext& ctx) {
  // `IsDate`, declared with 1 and 1, fails here with none or two arguments. A negative `max_args`
  // lifts the upper limit only.
  if (static_cast<int>(args.size()) < builtin.min_args ||
      (builtin.max_args >= 0 && static_cast<int>(args.size()) > builtin.max_args))
    throw automation::Error(automation::err::kWrongArgumentCount);
  return builtin.call(args, ctx);
}

const Variant* FindConstant(std::string_view name) {
  const auto& t = ConstantTable();
  auto it = t.find(automation::Lower(name));
  return it == t.end() ? nullptr : it->second;
}

const Variant& Missing() {
  static const Variant missing(automation::ErrorCode{automation::ErrorCode::kParamNotFound});
  return missing;
}

// Recognised by its error code rather than its address, so a copy of `Missing()` counts too.
bool IsMissing(const Variant& v) {
  return v.IsError() && v.AsErrorCode().code == automation::ErrorCode::kParamNotFound;
}

}  // namespace corvane::script
