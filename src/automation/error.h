// Automation errors: a number and a description, as the platform reports them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvane::automation {

// The platform's error numbers that Corvane raises or expects.
namespace err {
inline constexpr int32_t kInvalidProcedureCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternalError = 51;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kObjectNotSet = 91;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kMemberNotSupported = 438;
inline constexpr int32_t kWrongArgumentCount = 450;
}  // namespace err

// The platform's message for an error number ("Type mismatch" for 13, ...);
// "Application-defined or object-defined error" for numbers it does not know.
std::string StandardDescription(int32_t number);

// An automation error in flight. Every failure that crosses a late-bound call
// is one of these; other exceptions are turned into one at the boundary.
class Error : public std::runtime_error {
 public:
  explicit Error(int32_t number);
  Error(int32_t number, std::string description, std::string source = {});

  int32_t number() const { return number_; }
  const std::string& description() const { return description_; }
  const std::string& source() const { return source_; }

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
};

// Any exception as an automation error: an Error unchanged, bad_alloc as
// "Out of memory", anything else as an internal error with its text.
Error CurrentAsError();

}  // namespace corvane::automation
