// The hidden host event listener `CommAndTimer` (caption "Form1"): loaded
// once by the first InitIO, it registers itself with the host for status
// changes (4) and device configuration changes (32). The host then calls its
// public member HSEvent(parms) for each such event; status changes go into the
// change log for the device grid (at most kChangeLogBound entries,
// the oldest dropped), configuration changes raise PropertiesRefreshNeeded.
#pragma once

#include <string>

#include "automation/dispatch.h"
#include "core/state.h"

namespace corvane {

// The events the listener registers for: status change and configuration change.
inline constexpr int16_t kEventStatusChange = 4;
inline constexpr int16_t kEventConfigChange = 32;
inline constexpr int16_t kEventMask = kEventStatusChange | kEventConfigChange;  // 36

class CommAndTimer : public automation::Dispatchable<CommAndTimer> {
 public:
  explicit CommAndTimer(PluginState& st) : st_(st) {}

  // Runs when the listener is loaded: registers it with the host.
  void Form_Load();
  // One host event; parms(0) is the event type.
  void HSEvent(const Variant& parms);

  // Late-bound members: HSEvent(parms).
  static const automation::MemberTable<CommAndTimer>& Members();
  std::string TypeName() const override { return "Form1"; }

 private:
  PluginState& st_;
};

// Loads the listener into st.listener.CommAndTimer unless it is loaded
// already; loading runs its Form_Load.
void LoadListener(PluginState& st);

}  // namespace corvane
