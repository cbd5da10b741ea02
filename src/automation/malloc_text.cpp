/*
 * Copies a text into a fresh malloc()ed block one byte longer than the text, so even an empty text
 * gets a block holding its NUL.
 */
#include "automation/malloc_text.h"

#include <cstring>
#include <new>

namespace corvane::automation {

MallocText MallocText::Copy(std::string_view text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (!block) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return MallocText(block, text.size());
}

}  // namespace corvane::automation
