#include "platform/registry.h"

#include "automation/dispatch.h"
#include "automation/trim.h"
#include "platform/platform.h"
#include "platform/text_decode.h"

namespace corvane::platform {

namespace {

using automation::Args;
using automation::Error;
using automation::Variant;

// Blanks and tabs off both ends, and the CR of a CRLF line off its end.
std::string_view Trim(std::string_view s) {
  return automation::TrimStart(automation::TrimEnd(s, automation::kLineBlanks), automation::kSpacesAndTabs);
}

enum class Root { CurrentUser, Other, Unknown };

// The root of a name and the rest after its backslash, in lower case.
Root Canonical(std::string_view name, std::string& rest) {
  size_t slash = name.find('\\');
  std::string root = automation::Upper(name.substr(0, slash));
  rest = slash == std::string_view::npos ? std::string() : automation::Lower(name.substr(slash + 1));
  if (root == "HKCU" || root == "HKEY_CURRENT_USER") return Root::CurrentUser;
  for (const char* other : {"HKLM", "HKEY_LOCAL_MACHINE", "HKCR", "HKEY_CLASSES_ROOT", "HKU", "HKEY_USERS",
                            "HKCC", "HKEY_CURRENT_CONFIG"})
    if (root == other) return Root::Other;
  return Root::Unknown;
}

class Shell : public automation::Dispatchable<Shell> {
 public:
  static const automation::MemberTable<Shell>& Members() {
    static const auto table = automation::MemberTable<Shell>().Method("RegRead", [](Shell& s, Args a) {
      automation::ExpectArgs(a, 1);
      std::string name = a[0].ToString();
      if (!s.store_) s.store_ = RegistryStore::Load();
      if (auto value = s.store_->Find(name)) return Variant(*value);
      throw Error(kRegistryValueMissing, "Unable to open registry key \"" + name + "\" for reading.",
                  "WshShell.RegRead");
    });
    return table;
  }
  std::string TypeName() const override { return "IWshShell3"; }

 private:
  std::optional<RegistryStore> store_;
};

}  // namespace

RegistryStore RegistryStore::Parse(std::string_view text) {
  RegistryStore store;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    std::string rest;
    if (Canonical(Trim(line.substr(0, eq)), rest) != Root::CurrentUser) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    store.values_[rest] = std::string(value);
  }
  return store;
}

RegistryStore RegistryStore::Load() {
  std::string site = SiteFolder();
  if (site.empty()) return {};
  std::string path = site + "/config/registry.txt";
  if (!Current().FileExists(path)) return {};
  return Parse(DecodeText(Current().ReadAllText(path)));
}

std::optional<std::string> RegistryStore::Find(std::string_view name) const {
  std::string rest;
  switch (Canonical(name, rest)) {
    case Root::Unknown:
      throw Error(kRegistryValueMissing, "Invalid root in registry key \"" + std::string(name) + "\".",
                  "WshShell.RegRead");
    case Root::Other: return std::nullopt;
    case Root::CurrentUser: break;
  }
  auto it = values_.find(rest);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

automation::Ref<automation::Object> NewShell() { return automation::MakeRef<Shell>(); }

}  // namespace corvane::platform
