#include "core/state.h"

#include "util/fast_string.h"

namespace corvane {

RequestSection::RequestSection() = default;
RequestSection::~RequestSection() = default;

void PendingError::Set(const automation::Error& e, int32_t at_step) {
  pending = true;
  number = e.number();
  description = e.description();
  step = at_step;
}

PluginState& ComponentState() {
  static PluginState state;
  static const bool numbered = (state.changeLog.StartNumbers(ChangeLog::NumbersFromClock()), true);
  (void)numbered;
  return state;
}

util::FastString& CurrentPage(PluginState& st) {
  if (!st.request.PageBuffer) throw automation::Error(automation::err::kObjectNotSet);
  return *st.request.PageBuffer;
}

util::FastString& OpenPage(PluginState& st) {
  RequestSection& r = st.request;
  if (!r.PageBuffer) r.PageBuffer = r.SparePage ? std::move(r.SparePage) : std::make_unique<util::FastString>();
  r.PageBuffer->Reset();
  return *r.PageBuffer;
}

void ClosePage(PluginState& st) {
  RequestSection& r = st.request;
  if (!r.PageBuffer) return;
  r.PageBuffer->Reset();
  r.SparePage = std::move(r.PageBuffer);
}

}  // namespace corvane
