#include "shell/listener.h"

#include "core/change_log.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "grid/refresh.h"

namespace corvane {

using automation::Args;
using automation::Error;
using automation::MemberTable;

void CommAndTimer::Form_Load() {
  Procedure p(st_, "CommAndTimer_FormLoad");
  p.Step(10, [&] { hostapi::RegisterEventCB(st_.host.hs, kEventMask, Variant(Ref<automation::Object>(this))); });
}

void CommAndTimer::HSEvent(const Variant& parms) {
  Procedure p(st_, "HSEvent");
  // A type that cannot be read fails the first test, which counts as true:
  // the event is queued as a status change.
  if (p.Test(10, [&] { return (hostapi::EventElement(parms, 0).ToLong() & kEventStatusChange) != 0; })) {
    p.Step(20, [&] { st_.changeLog.Add(parms); });
    // The log keeps its bound; an entry it drops is applied to the cell
    // states first, if no request has applied it yet.
    ChangeLog& log = st_.changeLog;
    while (log.entries() && log.Count() > kChangeLogBound) {
      if (log.applied() < log.first()) grid::ApplyLoggedChanges(st_, p);
      if (!p.Step(27, [&] { log.DropOldest(); })) break;
    }
  } else if (p.Test(30, [&] { return (hostapi::EventElement(parms, 0).ToLong() & kEventConfigChange) != 0; })) {
    p.Step(40, [&] { st_.settings.PropertiesRefreshNeeded = true; });
  }
}

const MemberTable<CommAndTimer>& CommAndTimer::Members() {
  static const auto table = MemberTable<CommAndTimer>().Method("HSEvent", [](CommAndTimer& self, Args a) {
    automation::ExpectArgs(a, 1);
    self.HSEvent(a[0]);
    return Variant();
  });
  return table;
}

void LoadListener(PluginState& st) {
  if (st.listener.CommAndTimer) return;
  auto listener = automation::MakeRef<CommAndTimer>(st);
  st.listener.CommAndTimer = listener;
  listener->Form_Load();
}

}  // namespace corvane
