#include "util/escape.h"

#include <array>
#include <cstdint>

namespace corvane::util {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Which bytes a place needs escaped, looked up by the byte's value.
using NeedTable = std::array<bool, 256>;

template <class Pred>
constexpr NeedTable MakeTable(Pred needs) {
  NeedTable t{};
  for (unsigned u = 0; u < 256; ++u) t[u] = needs(u);
  return t;
}

constexpr bool IsControl(unsigned u) { return u < 0x20 || u == 0x7F; }
constexpr bool IsAttrSpecial(unsigned u) { return u == '&' || u == '<' || u == '>' || u == '\'' || u == '"'; }

constexpr NeedTable kAttr = MakeTable(IsAttrSpecial);
constexpr NeedTable kAlt = MakeTable([](unsigned u) { return IsAttrSpecial(u) || IsControl(u); });
constexpr NeedTable kScriptInAttr = MakeTable([](unsigned u) {
  return IsControl(u) || u == '\\' || u == '\'' || u == '"' || u == '<' || u == '>' || u == '&' || u == '%';
});
constexpr NeedTable kScriptInScript =
    MakeTable([](unsigned u) { return IsControl(u) || u == '\\' || u == '"' || u == '<'; });

// Appends `text` to `out`: runs that need nothing in one piece, each byte
// the table marks through `escape`.
template <class Escape>
void AppendEscaped(std::string& out, std::string_view text, const NeedTable& needs, Escape escape) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* run = p;
    while (p != end && !needs[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    escape(out, static_cast<unsigned char>(*p));
    ++p;
  }
}

void AttrEntity(std::string& out, unsigned char c) {
  switch (c) {
    case '&': out.append("&amp;", 5); break;
    case '<': out.append("&lt;", 4); break;
    case '>': out.append("&gt;", 4); break;
    case '\'': out.append("&#39;", 5); break;
    default: out.append("&quot;", 6); break;
  }
}

void HexEscape(std::string& out, unsigned char c) {
  const char e[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0x0F]};
  out.append(e, 4);
}

template <void (*Append)(std::string&, std::string_view)>
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Append(out, text);
  return out;
}

}  // namespace

// Every byte AttrSingleQuoted or AltText escapes, ScriptInAttr escapes too.
static_assert([] {
  for (unsigned u = 0; u < 256; ++u)
    if ((kAttr[u] || kAlt[u]) && !kScriptInAttr[u]) return false;
  return true;
}());

bool IsScriptPlain(std::string_view text) {
  for (char c : text)
    if (kScriptInAttr[static_cast<unsigned char>(c)]) return false;
  return true;
}

void AppendAttrSingleQuoted(std::string& out, std::string_view text) { AppendEscaped(out, text, kAttr, AttrEntity); }

void AppendAltText(std::string& out, std::string_view text) {
  AppendEscaped(out, text, kAlt, [](std::string& o, unsigned char c) {
    if (IsControl(c)) {
      const char e[6] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 0x0F], ';'};
      o.append(e, 6);
    } else {
      AttrEntity(o, c);
    }
  });
}

void AppendScriptInAttr(std::string& out, std::string_view text) {
  AppendEscaped(out, text, kScriptInAttr, HexEscape);
}

void AppendScriptInScript(std::string& out, std::string_view text) {
  AppendEscaped(out, text, kScriptInScript, HexEscape);
}

std::string AttrSingleQuoted(std::string_view text) { return Escaped<AppendAttrSingleQuoted>(text); }

std::string AltText(std::string_view text) { return Escaped<AppendAltText>(text); }

std::string ScriptInAttr(std::string_view text) { return Escaped<AppendScriptInAttr>(text); }

std::string ScriptInScript(std::string_view text) { return Escaped<AppendScriptInScript>(text); }

std::string HeaderAttr(std::string_view text) {
  std::string escaped = AttrSingleQuoted(text);
  if (escaped.find(",,") == std::string::npos) return escaped;
  std::string out;
  out.reserve(escaped.size() + 8);
  for (char c : escaped) {
    if (c == ',' && !out.empty() && out.back() == ',') {
      out += "&#44;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace corvane::util
