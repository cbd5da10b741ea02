// Helpers shared by the fuzz targets: an input cut into text fields, and a
// check that stops the run with a message when a property does not hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

// The input cut at NUL bytes into at most `max_fields` fields (the last one
// keeps any further NULs); missing fields are empty. Seeds stay readable
// text with a NUL between the parts.
inline std::vector<std::string> Fields(const uint8_t* data, size_t size, size_t max_fields) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  while (out.size() + 1 < max_fields) {
    size_t at = in.find('\0');
    if (at == std::string_view::npos) break;
    out.emplace_back(in.substr(0, at));
    in.remove_prefix(at + 1);
  }
  out.emplace_back(in);
  out.resize(max_fields);
  return out;
}

// Splits a text at a separator character (every piece, empty ones too).
inline std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

#define FUZZ_CHECK(cond, ...)                                    \
  do {                                                           \
    if (!(cond)) ::corvane::fuzz::Fail(#cond __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

}  // namespace corvane::fuzz
