#include "shell/state.h"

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
  return state;
}

}  // namespace corvane
