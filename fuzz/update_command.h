// Reading an update page the way a browser does, for the fuzz targets: the
// command out of its script string, and the command's items as the page's
// GetItem loop reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

// The value of the double-quoted script string that starts at `at` (just
// behind the opening quote), with its escapes decoded, and the position
// behind the closing quote; nothing when the string has no end or holds
// something a script string cannot (a line break, a bad escape).
struct ScriptString {
  std::string value;
  size_t end = 0;
};

inline std::optional<ScriptString> ReadScriptString(std::string_view page, size_t at) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  ScriptString s;
  for (size_t i = at; i < page.size(); ++i) {
    char c = page[i];
    if (c == '"') {
      s.end = i + 1;
      return s;
    }
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      s.value += c;
      continue;
    }
    if (++i >= page.size()) return std::nullopt;
    char e = page[i];
    if (e == 'x') {
      if (i + 2 >= page.size() || hex(page[i + 1]) < 0 || hex(page[i + 2]) < 0) return std::nullopt;
      s.value += static_cast<char>(hex(page[i + 1]) * 16 + hex(page[i + 2]));
      i += 2;
    } else if (e == '\\' || e == '"' || e == '\'') {
      s.value += e;
    } else {
      return std::nullopt;  // the page writes no other escapes
    }
  }
  return std::nullopt;
}

struct CommandItem {
  std::string key, type, value;
};

// The items the page applies, read as its GetItem does: key up to ".", type
// up to "=", value up to "|" ("^" read as an apostrophe); a missing "." or
// "=" ends the reading, a missing "|" gives an empty value.
inline std::vector<CommandItem> ReadCommand(std::string_view command) {
  size_t i = 0;
  auto get_item = [&](char delimit) {
    std::string s;
    while (i < command.size()) {
      char c = command[i++];
      if (c == delimit) return s;
      s += c == '^' ? '\'' : c;
    }
    i = command.size() + 1;
    return std::string();
  };
  std::vector<CommandItem> items;
  for (;;) {
    std::string key = get_item('.');
    if (key.empty()) break;
    std::string type = get_item('=');
    if (type.empty()) continue;
    items.push_back({key, type, get_item('|')});
  }
  return items;
}

// The command of an update page: nothing when the page has none or its
// script string is broken.
inline std::optional<std::string> PageCommand(std::string_view page) {
  constexpr std::string_view kStart = "var command=\"";
  size_t at = page.find(kStart);
  if (at == std::string_view::npos) return std::nullopt;
  auto s = ReadScriptString(page, at + kStart.size());
  if (!s || page.substr(s->end, 11) != ";var i = 0;") return std::nullopt;
  return s->value;
}

}  // namespace corvane::fuzz
