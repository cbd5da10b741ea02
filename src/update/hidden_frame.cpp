#include "update/hidden_frame.h"

namespace corvane::update {

std::string HiddenFrame(PluginState&, const std::string&, int32_t, const std::string&, const std::string&,
                        const std::string&) {
  return "";
}

}  // namespace corvane::update
