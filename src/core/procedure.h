// The error convention of every labelled procedure.
//
// A procedure numbers its statements (steps) and runs each through its
// `Procedure`:
//
//   void InitHW(PluginState& st, int32_t) {
//     Procedure p(st, "InitHW");
//     p.Step(10, [&] { st.settings.PropertiesRefreshNeeded = false; });
//     p.Step(20, [&] { LoadSettings(st); });
//     if (p.Test(30, [&] { return ...; })) { ... }
//   }
//
// A step that fails records the error as pending, writes one log entry with
// LogMessage("Corvane", label) ("label Line <step> <message>") and the
// procedure goes on with the next step; Step answers whether the statement
// ran without failing, so a later step can depend on it. A failing test
// counts as true. A procedure whose label changes from section to section
// sets the new label with SetLabel where the section starts. With
// `Procedure::IgnoreErrors` a failing step is skipped without a log entry.
// Code that runs outside any step passes its failure to the caller, and so
// does a failure of the log entry itself.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/state.h"

namespace corvane {

class Procedure {
 public:
  enum Mode { LogErrors, IgnoreErrors };

  Procedure(PluginState& st, std::string label, Mode mode = LogErrors)
      : st_(st), label_(std::move(label)), mode_(mode), outer_(innermost_) {
    innermost_ = this;
  }
  Procedure(PluginState& st, Mode mode) : Procedure(st, std::string(), mode) {}
  ~Procedure() { innermost_ = outer_; }
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;

  // Runs one statement; true when it ran without failing.
  template <class F>
  bool Step(int32_t step, F&& statement) {
    const int32_t outer_step = running_;
    running_ = step;
    try {
      std::forward<F>(statement)();
      running_ = outer_step;
      return true;
    } catch (...) {
      running_ = outer_step;
      Failed(step);
      return false;
    }
  }

  // Runs the test of a conditional; a failing test counts as true.
  template <class F>
  bool Test(int32_t step, F&& test) {
    const int32_t outer_step = running_;
    running_ = step;
    try {
      const bool result = static_cast<bool>(std::forward<F>(test)());
      running_ = outer_step;
      return result;
    } catch (...) {
      running_ = outer_step;
      Failed(step);
      return true;
    }
  }

  // Labels composed at run time (a section number, a menu text): the new
  // label holds for the steps that follow.
  void SetLabel(std::string label) { label_ = std::move(label); }
  const std::string& label() const { return label_; }
  Mode mode() const { return mode_; }

  // The procedure that catches a failure raised at this moment on this
  // thread: the innermost one running a step (nullptr outside every step),
  // with that step. Fault-injection tests use it to know which entry a
  // failing call must leave.
  struct Catcher {
    const Procedure* procedure = nullptr;
    int32_t step = 0;
  };
  static Catcher CurrentCatcher();

  // Runs before the log entry of each failure, with the error still pending.
  void OnFailure(std::function<void(const automation::Error&)> hook) { on_failure_ = std::move(hook); }

 private:
  // Called from inside a catch block.
  void Failed(int32_t step);

  PluginState& st_;
  std::string label_;
  Mode mode_;
  std::function<void(const automation::Error&)> on_failure_;
  Procedure* outer_;
  int32_t running_ = 0;  // the step being run, 0 between steps
  static inline thread_local Procedure* innermost_ = nullptr;
};

}  // namespace corvane
