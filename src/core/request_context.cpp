#include "core/request_context.h"

#include "core/host_interface.h"
#include "util/text.h"

namespace corvane {

void RequestContext::set_action(std::string action) {
  action_ = std::move(action);
  click_ = util::Utf8Length(action_) > 2;
}

const std::string& RequestContext::Read(std::optional<std::string>& slot, std::string_view name) {
  if (!slot) slot = hostapi::ServerVariables(request_, name).ToString();
  return *slot;
}

}  // namespace corvane
