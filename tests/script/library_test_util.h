// Calling built-ins by name for the library tests, and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "script/library.h"
#include "support/errors.h"
#include "support/fake_platform.h"

namespace corvane::script::testing {

using automation::Variant;
using corvane::testing::ErrorNumberOf;

inline Variant Null() { return Variant::Null(); }
inline Variant Int(int16_t i) { return Variant(i); }
inline Variant Lng(int32_t i) { return Variant(i); }

// Calls the built-in `name` with the arguments, through the count check.
inline Variant CallNamed(const std::string& name, std::vector<Variant> args, LibraryContext& ctx) {
  const Builtin* b = FindBuiltin(name);
  if (!b) throw std::runtime_error("no built-in " + name);
  return CallBuiltin(*b, args, ctx);
}
inline Variant Call(const std::string& name, std::vector<Variant> args) {
  LibraryContext ctx;
  return CallNamed(name, std::move(args), ctx);
}

// One call and what it must give: a value (type and value alike) or an error.
struct CallCase {
  std::string name;
  std::vector<Variant> args;
  Variant expected;
  int32_t error = 0;
  friend void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i) *os << (i ? ", " : "") << c.args[i];
    *os << ")";
  }
};

inline CallCase Gives(std::string name, std::vector<Variant> args, Variant expected) {
  return {std::move(name), std::move(args), std::move(expected), 0};
}
inline CallCase Fails(std::string name, std::vector<Variant> args, int32_t error) {
  return {std::move(name), std::move(args), Variant(), error};
}

inline void Check(const CallCase& c) {
  SCOPED_TRACE(::testing::PrintToString(c));
  if (c.error != 0) {
    EXPECT_EQ(ErrorNumberOf([&] { (void)Call(c.name, c.args); }), c.error);
  } else {
    Variant got;
    int32_t error = ErrorNumberOf([&] { got = Call(c.name, c.args); });
    ASSERT_EQ(error, 0);
    EXPECT_EQ(got, c.expected);
  }
}

class CallTest : public ::testing::TestWithParam<CallCase> {};

// A platform whose wall clock says what the test sets.
class ClockPlatform : public corvane::testing::RecordingPlatform {
 public:
  platform::LocalTime Now() override { return now; }
  platform::LocalTime now{2024, 3, 15, 13, 45, 30, 250};
};

}  // namespace corvane::script::testing
