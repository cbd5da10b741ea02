#include "core/procedure.h"

#include "core/log.h"

namespace corvane {

void Procedure::Failed(int32_t step) {
  automation::Error e = automation::CurrentAsError();
  if (mode_ == IgnoreErrors) {
    st_.err.Clear();
    return;
  }
  st_.err.Set(e, step);
  if (on_failure_) on_failure_(e);
  LogMessage(st_, "Corvane", label_);
}

}  // namespace corvane
