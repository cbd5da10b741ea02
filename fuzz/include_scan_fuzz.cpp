// The include-directive scan of the host's include files: every directive it
// reports took exactly its two quotes out of the text, names are trimmed and
// free of quotes, an HTML include's name has only backslashes, and the rest
// of the text is left as it was (never longer, never a quote more).
//
// Input: the first byte picks the rule (odd: script file), the rest is the file.
#include <algorithm>

#include "chrome/include_scan.h"
#include "fuzz_input.h"

namespace {

using corvane::chrome::IncludeName;
using corvane::chrome::IncludeRule;

size_t Quotes(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '"')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const IncludeRule kind = (data[0] & 1) ? IncludeRule::Script : IncludeRule::Html;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<IncludeName> names;
  std::string rest = corvane::chrome::CutIncludeDirectives(text, kind, [&](const IncludeName& n) { names.push_back(n); });

  FUZZ_CHECK(rest.size() <= text.size());
  FUZZ_CHECK(Quotes(rest) + 2 * names.size() == Quotes(text), "each directive takes its two quotes");
  for (const IncludeName& n : names) {
    FUZZ_CHECK(n.name.find('"') == std::string::npos, n.name);
    // Trimmed as written; taking "..\Scripts" out of an HTML include's name
    // afterwards may leave a blank at its start.
    if (n.rule == kind) FUZZ_CHECK(n.name.empty() || (n.name.front() != ' ' && n.name.back() != ' '), n.name);
    if (n.rule == IncludeRule::Html) {
      FUZZ_CHECK(kind == IncludeRule::Html, "only an HTML include names HTML files");
      FUZZ_CHECK(n.name.find('/') == std::string::npos, n.name);
    }
  }
  // Each cut covers "#include", the name and its two quotes at the least.
  FUZZ_CHECK(text.size() - rest.size() >= names.size() * 10);
  // Text without any directive comes back unchanged.
  if (corvane::chrome::FindNoCase(text, "#include") == std::string::npos) FUZZ_CHECK(rest == text);
  return 0;
}
