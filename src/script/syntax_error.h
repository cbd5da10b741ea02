// Errors of the script engine: syntax errors with their position, runtime
// errors with their line, and the language's error numbers and texts.
#pragma once

#include <cstdint>
#include <string>

#include "automation/error.h"

namespace corvane::script {

namespace err {
// Runtime errors the engine raises besides the automation layer's.
inline constexpr int32_t kArrayLocked = 10;
inline constexpr int32_t kOutOfStack = 28;
inline constexpr int32_t kProcNotDefined = 35;
inline constexpr int32_t kForNotInitialized = 92;
inline constexpr int32_t kArgumentNotOptional = 449;
inline constexpr int32_t kNotACollection = 451;
inline constexpr int32_t kVariableUndefined = 500;
inline constexpr int32_t kIllegalAssignment = 501;
inline constexpr int32_t kUnqualifiedReference = 505;
inline constexpr int32_t kClassNotDefined = 506;
// The script ran past the budget its caller set (the platform's "operation
// aborted"). It ends the script; On Error Resume Next does not catch it.
inline constexpr int32_t kTimeout = static_cast<int32_t>(0x80004004u);

// Syntax errors.
inline constexpr int32_t kSyntax = 1002;
inline constexpr int32_t kExpectedLParen = 1005;
inline constexpr int32_t kExpectedRParen = 1006;
inline constexpr int32_t kExpectedIdentifier = 1010;
inline constexpr int32_t kExpectedEquals = 1011;
inline constexpr int32_t kExpectedIf = 1012;
inline constexpr int32_t kExpectedTo = 1013;
inline constexpr int32_t kExpectedEnd = 1014;
inline constexpr int32_t kExpectedFunction = 1015;
inline constexpr int32_t kExpectedSub = 1016;
inline constexpr int32_t kExpectedThen = 1017;
inline constexpr int32_t kExpectedWend = 1018;
inline constexpr int32_t kExpectedLoop = 1019;
inline constexpr int32_t kExpectedNext = 1020;
inline constexpr int32_t kExpectedCase = 1021;
inline constexpr int32_t kExpectedSelect = 1022;
inline constexpr int32_t kExpectedExpression = 1023;
inline constexpr int32_t kExpectedStatement = 1024;
inline constexpr int32_t kExpectedEndOfStatement = 1025;
inline constexpr int32_t kExpectedInteger = 1026;
inline constexpr int32_t kExpectedWhileUntil = 1027;
inline constexpr int32_t kExpectedWith = 1029;
inline constexpr int32_t kInvalidNumber = 1031;
inline constexpr int32_t kInvalidCharacter = 1032;
inline constexpr int32_t kUnterminatedString = 1033;
inline constexpr int32_t kInvalidMe = 1037;
inline constexpr int32_t kLoopWithoutDo = 1038;
inline constexpr int32_t kInvalidExit = 1039;
inline constexpr int32_t kInvalidForVariable = 1040;
inline constexpr int32_t kNameRedefined = 1041;
inline constexpr int32_t kMustBeFirstStatement = 1042;
inline constexpr int32_t kParenthesesOnSubCall = 1044;
inline constexpr int32_t kExpectedLiteral = 1045;
inline constexpr int32_t kExpectedIn = 1046;
inline constexpr int32_t kExpectedClass = 1047;
inline constexpr int32_t kMustBeInClass = 1048;
inline constexpr int32_t kExpectedLetSetGet = 1049;
inline constexpr int32_t kExpectedProperty = 1050;
inline constexpr int32_t kMultipleDefaults = 1052;
inline constexpr int32_t kInitTerminateArgs = 1053;
inline constexpr int32_t kPropertyNeedsArgument = 1054;
inline constexpr int32_t kUnexpectedNext = 1055;
inline constexpr int32_t kDefaultNeedsPublic = 1057;
inline constexpr int32_t kDefaultOnlyOnGet = 1058;
}  // namespace err

// The language's text for an error number, runtime or syntax.
std::string Describe(int32_t number);

// The Source text of errors the engine itself raises.
inline constexpr const char* kRuntimeSource = "Microsoft VBScript runtime error";
inline constexpr const char* kCompileSource = "Microsoft VBScript compilation error";

// A syntax error: the language's number, its text, and where it is (1-based).
class SyntaxError : public automation::Error {
 public:
  SyntaxError(int32_t number, int line, int column)
      : automation::Error(number, Describe(number), kCompileSource), line_(line), column_(column) {}
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// A runtime error on its way out of the script, with the line of the
// statement that raised it (0 when raised outside any statement).
class RuntimeError : public automation::Error {
 public:
  RuntimeError(const automation::Error& e, int line)
      : automation::Error(e.number(), e.description(), e.source().empty() ? kRuntimeSource : e.source()),
        line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// The budget ran out: not a script error, it ends every running script.
class BudgetExceeded : public automation::Error {
 public:
  BudgetExceeded() : automation::Error(err::kTimeout, Describe(err::kTimeout), kRuntimeSource) {}
  int line = 0;  // of the statement it stopped, once known
};

// Raises the engine's error of that number with the language's text.
[[noreturn]] void Raise(int32_t number);

}  // namespace corvane::script
