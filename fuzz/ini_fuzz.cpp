// INI reader and writer: a file read and written back reads the same, and a
// value set reads back as set while every other value stays as it was.
//
// Input: the file's text, then NUL-separated section, key and value of one
// Set.
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "automation/object.h"
#include "automation/trim.h"
#include "fuzz_input.h"
#include "host/ini_file.h"

namespace {

using corvane::host::IniDocument;

using corvane::automation::Lower;

std::string Trim(std::string_view s) { return std::string(corvane::automation::Trim(s, corvane::automation::kSpacesAndTabs)); }

// Section and key names that the text seems to hold, as candidates to ask for.
void Probes(std::string_view text, std::set<std::string>& sections, std::set<std::string>& keys) {
  for (const std::string& raw : corvane::fuzz::Split(text, '\n')) {
    std::string line = Trim(raw);
    if (!line.empty() && line.back() == '\r') line = Trim(line.substr(0, line.size() - 1));
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line = Trim(line.substr(3));
    if (!line.empty() && line[0] == '[') {
      size_t close = line.find(']');
      if (close != std::string::npos) sections.insert(Trim(line.substr(1, close - 1)));
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos) keys.insert(Trim(line.substr(0, eq)));
  }
}

using Values = std::vector<std::pair<std::pair<std::string, std::string>, std::optional<std::string>>>;

Values Read(const IniDocument& doc, const std::set<std::string>& sections, const std::set<std::string>& keys) {
  Values out;
  for (const auto& s : sections)
    for (const auto& k : keys) out.push_back({{s, k}, doc.Get(s, k)});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = corvane::fuzz::Fields(data, size, 4);
  const std::string& text = f[0];
  const std::string &section = f[1], &key = f[2], &value = f[3];

  std::set<std::string> sections{"", section}, keys{key};
  Probes(text, sections, keys);
  if (sections.size() * keys.size() > 4096) return 0;  // keeps one run short

  IniDocument doc = IniDocument::Parse(text);
  const std::string written = doc.Text();
  IniDocument again = IniDocument::Parse(written);
  FUZZ_CHECK(again.Text() == written, written);
  const Values before = Read(doc, sections, keys);
  FUZZ_CHECK(Read(again, sections, keys) == before);

  try {
    doc.Set(section, key, value);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(doc.Text() == written);  // a refused name changes nothing
    return 0;
  }
  IniDocument saved = IniDocument::Parse(doc.Text());
  std::string expected = Trim(value);
  for (char& c : expected)
    if (c == '\r' || c == '\n') c = ' ';
  expected = Trim(expected);
  FUZZ_CHECK(saved.Get(section, key) == expected, doc.Text());
  // Every other value reads as before.
  const Values after = Read(saved, sections, keys);
  for (size_t i = 0; i < after.size(); ++i) {
    const auto& [name, v] = after[i];
    bool same_name = Lower(name.first) == Lower(section) && Lower(name.second) == Lower(key);
    if (!same_name) FUZZ_CHECK(v == before[i].second, name.first + " / " + name.second);
  }
  return 0;
}
