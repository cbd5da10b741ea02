#include "shell/listener.h"

#include "shell/host_interface.h"
#include "shell/procedure.h"

namespace corvane {

using automation::Args;
using automation::Error;
using automation::MemberTable;

namespace {

// parms(0): the first element of the array, or the default member of an
// object with the index 0.
Variant EventType(const Variant& parms) {
  if (parms.IsArray()) return parms.AsArray().At({0});
  if (parms.IsObject()) {
    Variant index(int32_t{0});
    return automation::Invoke(parms, "", automation::CallKind::MethodOrGet, Args(&index, 1));
  }
  throw Error(automation::err::kTypeMismatch);
}

}  // namespace

void CommAndTimer::Form_Load() {
  Procedure p(st_, "CommAndTimer_FormLoad");
  p.Step(10, [&] { hostapi::RegisterEventCB(st_.host.hs, kEventMask, Variant(Ref<automation::Object>(this))); });
}

void CommAndTimer::HSEvent(const Variant& parms) {
  Procedure p(st_, "HSEvent");
  // A type that cannot be read fails the first test, which counts as true:
  // the event is queued as a status change.
  if (p.Test(10, [&] { return (EventType(parms).ToLong() & kEventStatusChange) != 0; })) {
    p.Step(20, [&] {
      if (!st_.settings.colChanges) throw Error(automation::err::kObjectNotSet);
      st_.settings.colChanges->Add(parms);
    });
  } else if (p.Test(30, [&] { return (EventType(parms).ToLong() & kEventConfigChange) != 0; })) {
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
