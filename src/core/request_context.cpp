#include "core/request_context.h"

#include "core/host_interface.h"
#include "util/text.h"

namespace corvane {

void RequestContext::set_action(std::string action) {
  action_ = std::move(action);
  click_ = util::Utf8Length(action_) > 2;
}

std::optional<uint64_t> RequestContext::SettingsCount(const automation::Variant& hs) {
  if (!settings_count_) {
    try {
      const automation::Variant count = hostapi::SettingsChangeCount(hs);
      settings_count_ = count.IsEmpty() ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(count.ToDouble()));
    } catch (const automation::Error&) {
      settings_count_ = std::optional<uint64_t>();  // a host that cannot tell
    }
  }
  return *settings_count_;
}

const automation::Variant& RequestContext::QueryCollection() {
  if (query_.IsEmpty()) query_ = hostapi::QueryStringCollection(request_);
  return query_;
}

const automation::Variant& RequestContext::FormCollection() {
  if (form_.IsEmpty()) form_ = hostapi::FormCollection(request_);
  return form_;
}

const std::string& RequestContext::Read(std::optional<std::string>& slot, std::string_view name) {
  if (!slot) slot = hostapi::ServerVariables(request_, name).ToString();
  return *slot;
}

}  // namespace corvane
