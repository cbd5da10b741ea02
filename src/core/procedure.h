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
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/state.h"

namespace corvane {

class Procedure {
 public:
  enum Mode { LogErrors, IgnoreErrors };

  // A label of constant text (a literal, which outlives the procedure) is
  // kept as it is; one composed at run time is kept in the procedure.
  Procedure(PluginState& st, const char* label, Mode mode = LogErrors) : st_(st), label_(label), mode_(mode) {}
  Procedure(PluginState& st, std::string label, Mode mode = LogErrors)
      : st_(st), owned_label_(std::move(label)), label_(owned_label_), mode_(mode) {}
  Procedure(PluginState& st, Mode mode) : Procedure(st, "", mode) {}
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;

  // Runs one statement; true when it ran without failing.
  template <class F>
  bool Step(int32_t step, F&& statement) {
    try {
      std::forward<F>(statement)();
      return true;
    } catch (...) {
      Failed(step);
      return false;
    }
  }

  // Runs the test of a conditional; a failing test counts as true.
  template <class F>
  bool Test(int32_t step, F&& test) {
    try {
      return static_cast<bool>(std::forward<F>(test)());
    } catch (...) {
      Failed(step);
      return true;
    }
  }

  // Labels composed at run time (a section number, a menu text): the new
  // label holds for the steps that follow.
  void SetLabel(std::string label) {
    owned_label_ = std::move(label);
    label_ = owned_label_;
  }
  std::string_view label() const { return label_; }

  // Runs before the log entry of each failure, with the error still pending.
  void OnFailure(std::function<void(const automation::Error&)> hook) { on_failure_ = std::move(hook); }

 private:
  // Called from inside a catch block.
  void Failed(int32_t step);

  PluginState& st_;
  std::string owned_label_;
  std::string_view label_;
  Mode mode_;
  std::function<void(const automation::Error&)> on_failure_;
};

}  // namespace corvane
