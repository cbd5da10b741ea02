// The script engine: runs VBScript text on the automation object model.
//
//   Engine e;
//   e.AddObject("hs", host, /*members_global=*/true);
//   e.AddCode("Function Twice(x) : Twice = x * 2 : End Function");
//   Variant a(21);
//   Variant r = e.Run("Twice", Args(&a, 1));   // 42
//
// Design, in short (details in runtime.h):
// - Text is tokenized (lexer.h) and parsed into a syntax tree (ast.h,
//   parser.h). Each AddCode text is one unit; its procedures and classes are
//   declared before any of its code compiles, so code may call them before
//   their definition.
// - The compiler turns the tree into a closure tree: objects whose virtual
//   Eval/Exec run one node each, with names resolved to slots (locals,
//   parameters), field indexes (class members) and global entries. A closure
//   tree rather than bytecode keeps statement-level error resumption simple
//   (every statement is one node run inside a try) and measured fast enough
//   (the figures are in the benchmarks, bench/script_bench.cpp).
// - Values are `automation::Variant`. Frames hold pointers to variants, so a
//   ByRef parameter is the caller's variable itself. Script objects (class
//   instances) are `automation::Object`s, callable by a host like any other.
// - Calls on other objects go through `automation::Invoke` with the
//   arguments by reference. For Each asks an object for its enumerator
//   (automation/enumeration.h) and otherwise walks `Count` and
//   `Item(1..Count)`. CreateObject goes to the platform's object factory.
// - Errors are `automation::Error`; On Error Resume Next works per statement
//   and per procedure, with the Err object. Errors that leave the engine are
//   `RuntimeError` (with the line) or `SyntaxError` (line and column), and are
//   also kept as `LastError()`.
// - A budget (instructions and/or milliseconds) stops a script that runs too
//   long with error `err::kTimeout`; deep recursion raises error 28. After
//   either, the engine stays usable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "automation/object.h"
#include "automation/variant.h"

namespace corvane::script {

struct Runtime;

// The last error that left the engine: 0 when the last call succeeded.
struct ErrorInfo {
  int32_t number = 0;
  std::string description;
  std::string source;
  int line = 0;    // 1-based within the text it came from; 0 unknown
  int column = 0;  // syntax errors only
};

// Thrown by a host object (the runner's WScript.Quit) to end the script at
// once; no error handler catches it.
struct QuitScript {
  int exit_code = 0;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Makes `object` known to scripts under `name`; with members_global its
  // members are also reachable without the name (`GetAppPath` for `hs.GetAppPath`).
  void AddObject(std::string_view name, automation::Ref<automation::Object> object, bool members_global = false);

  // Compiles the text and runs its script-level code. A syntax error throws
  // `SyntaxError` and adds nothing of the text; a runtime error throws
  // `RuntimeError`, the procedures and classes of the text staying defined.
  void AddCode(std::string_view text);

  // Calls a script procedure by name; arguments by reference.
  automation::Variant Run(std::string_view procedure, automation::Args args);

  // Evaluates one expression at script level.
  automation::Variant Eval(std::string_view expression);

  // Limits every later call: an instruction count and/or milliseconds, 0 for
  // no limit.
  void SetBudget(int64_t instructions, int32_t milliseconds);

  // Creates objects for CreateObject instead of the platform's factory.
  void SetObjectFactory(std::function<automation::Variant(const std::string& class_id)> factory);

  const ErrorInfo& LastError() const;

 private:
  std::shared_ptr<Runtime> rt_;
};

}  // namespace corvane::script
