#include "chrome/include_scan.h"

#include "automation/trim.h"
#include "chrome/support.h"

namespace corvane::chrome {

namespace {

constexpr std::string_view kDirective = "#include";
constexpr std::string_view kScriptFolder = "..\\Scripts";

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

IncludeName Classify(std::string name, IncludeRule kind) {
  if (kind == IncludeRule::Script) return {std::string(automation::Trim(name, automation::kSpaces)), IncludeRule::Script};
  for (char& c : name)
    if (c == '/') c = '\\';
  name = std::string(automation::Trim(name, automation::kSpaces));
  if (FindNoCase(name, kScriptFolder) != std::string::npos)
    return {ReplaceAll(name, kScriptFolder, "", /*ignore_case=*/true), IncludeRule::Script};
  return {std::move(name), IncludeRule::Html};
}

}  // namespace

size_t FindNoCase(std::string_view text, std::string_view what, size_t from) {
  if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (what.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && FoldCase(text[i + k]) == FoldCase(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

std::string CutIncludeDirectives(std::string text, IncludeRule kind,
                                 const std::function<void(const IncludeName&)>& include) {
  size_t pos = 0;
  while ((pos = FindNoCase(text, kDirective, pos)) != std::string::npos) {
    size_t q1 = text.find('"', pos);
    size_t q2 = q1 == std::string::npos ? std::string::npos : text.find('"', q1 + 1);
    if (q2 == std::string::npos) {
      // No two quotes follow: this directive names no file; look further on.
      pos += kDirective.size();
      continue;
    }
    include(Classify(text.substr(q1 + 1, q2 - q1 - 1), kind));
    text.erase(pos, q2 + 1 - pos);
  }
  return text;
}

}  // namespace corvane::chrome
