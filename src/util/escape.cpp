#include "util/escape.h"

#include <algorithm>

namespace corvane::util {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool NeedsAttrEscape(char c) { return c == '&' || c == '<' || c == '>' || c == '\'' || c == '"'; }

bool NeedsScriptEscape(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' ||
         c == '%';
}

bool NeedsScriptInScriptEscape(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || c == '\\' || c == '"' || c == '<';
}

template <class Pred>
std::string HexEscaped(std::string_view text, Pred needs) {
  if (std::none_of(text.begin(), text.end(), needs)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (needs(c)) {
      const auto u = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string AttrSingleQuoted(std::string_view text) {
  // Most texts need nothing: copy them in one piece.
  if (std::none_of(text.begin(), text.end(), NeedsAttrEscape)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&#39;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string AltText(std::string_view text) {
  std::string escaped = AttrSingleQuoted(text);
  if (std::none_of(escaped.begin(), escaped.end(), IsControl)) return escaped;
  std::string out;
  out.reserve(escaped.size() + 16);
  for (char c : escaped) {
    if (IsControl(c)) {
      const auto u = static_cast<unsigned char>(c);
      out += "&#x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
      out += ';';
    } else {
      out += c;
    }
  }
  return out;
}

std::string ScriptInAttr(std::string_view text) { return HexEscaped(text, NeedsScriptEscape); }

std::string ScriptInScript(std::string_view text) { return HexEscaped(text, NeedsScriptInScriptEscape); }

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
