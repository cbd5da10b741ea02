// "WScript.Shell": the current user's registry values, from a registry store.
//
// The store is the text file config/registry.txt in the site folder
// (platform.h), read through the platform seam when an object first reads
// from it. One value per line:
//
//   # comment
//   HKCU\Software\VB and VBA Program Settings\RudiZove\Settings\gWebPageTitle = My House
//
// The name runs up to the first "=", the value after it; blanks around both
// are dropped, and a value written in double quotes keeps everything between
// them. HKCU and HKEY_CURRENT_USER name the same root; names match without
// regard to letter case. Blank lines, "#" lines and lines without "=" are
// skipped; values are text. A missing store holds no values.
//
// Late-bound member: RegRead(name). A value the store does not hold (or one
// of another user root: HKLM, HKCR, HKU, HKCC) raises -2147024894 "Unable to
// open registry key "<name>" for reading."; a name with no known root the
// same number with "Invalid root in registry key "<name>".".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant.h"

namespace corvane::platform {

inline constexpr int32_t kRegistryValueMissing = -2147024894;

class RegistryStore {
 public:
  static RegistryStore Parse(std::string_view text);
  // The store of the site folder (empty when there is none).
  static RegistryStore Load();

  // The value of a current-user name, or nothing. Error kRegistryValueMissing
  // "Invalid root ..." for a name without a known root.
  std::optional<std::string> Find(std::string_view name) const;

 private:
  std::map<std::string, std::string> values_;  // canonical lower-case name -> value
};

automation::Ref<automation::Object> NewShell();

}  // namespace corvane::platform
