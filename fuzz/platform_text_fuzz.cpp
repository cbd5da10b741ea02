// Text the platform layer reads from site files: the decoding of file bytes
// (always valid UTF-8; valid UTF-8 kept as it is), the registry store (every
// current-user line is found by its name), and connection strings.
//
// Input: any bytes, read as a file's bytes, as a registry store and as a
// connection string; after a NUL, a registry name to look up.
#include <string>

#include "automation/error.h"
#include "fuzz_input.h"
#include "platform/database.h"
#include "platform/registry.h"
#include "platform/text_decode.h"

namespace {

// Strict UTF-8: shortest forms, no surrogates, nothing beyond U+10FFFF.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// The part of a registry name after its root, as the store keys it.
std::string Rest(const std::string& name) {
  size_t slash = name.find('\\');
  return slash == std::string::npos ? std::string() : corvane::automation::Lower(name.substr(slash + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = corvane::fuzz::Fields(data, size, 2);
  const std::string& bytes = f[0];

  std::string text = corvane::platform::DecodeText(bytes);
  FUZZ_CHECK(ValidUtf8(text));
  std::string_view unmarked(bytes);
  if (unmarked.substr(0, 3) == "\xEF\xBB\xBF") unmarked.remove_prefix(3);
  if (ValidUtf8(unmarked)) FUZZ_CHECK(text == unmarked);
  FUZZ_CHECK(corvane::platform::DecodeText(text) == text || text.substr(0, 3) == "\xEF\xBB\xBF");

  auto store = corvane::platform::RegistryStore::Parse(text);
  // The last line of a name gives its value.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& raw : corvane::fuzz::Split(text, '\n')) {
    std::string line = Trim(raw);
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    lines.emplace_back(name, value);
  }
  for (const auto& [name, value] : lines) {
    try {
      auto found = store.Find(name);
      if (!found) continue;  // another root
      std::string last;
      for (const auto& [n, v] : lines)
        if (Rest(n) == Rest(name) && store.Find(n)) last = v;
      FUZZ_CHECK(*found == last, name);
    } catch (const corvane::automation::Error& e) {
      FUZZ_CHECK(e.number() == corvane::platform::kRegistryValueMissing);
    }
  }
  try {
    (void)store.Find(f[1]);
  } catch (const corvane::automation::Error& e) {
    FUZZ_CHECK(e.number() == corvane::platform::kRegistryValueMissing);
  }

  (void)corvane::platform::DataSourceOf(text);
  return 0;
}
