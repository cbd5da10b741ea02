#include "util/fast_string.h"

#include <stdexcept>
#include <utility>

#include "automation/variant.h"

namespace corvane::util {

FastString::FastString() { Reset(); }

void FastString::Reset() {
  // The storage stays for the next page, unless it is unusually large.
  if (text_.capacity() > kKeepBytes) std::string().swap(text_);
  if (ends_.capacity() > kKeepBytes / sizeof(size_t)) std::vector<size_t>().swap(ends_);
  text_.clear();
  ends_.clear();
  ends_.push_back(0);
  slots_ = kGrowBy + 1;
}

std::string_view FastString::Slot(size_t index) const {
  if (index > UpperBound()) throw std::out_of_range("FastString slot");
  if (index == 0 || index >= NextIndex()) return {};
  return std::string_view(text_).substr(ends_[index - 1], ends_[index] - ends_[index - 1]);
}

// A failure while growing (out of memory) leaves the builder as it was.
void FastString::Add(std::string_view text) {
  size_t slots = NextIndex() > UpperBound() ? slots_ + kGrowBy : slots_;
  ends_.push_back(text_.size() + text.size());
  try {
    text_.append(text);  // safe even when `text` lies inside text_
  } catch (...) {
    ends_.pop_back();
    throw;
  }
  slots_ = slots;
}

void FastString::Add(const automation::Variant& value) {
  if (value.IsString()) {
    Add(std::string_view(value.AsString()));
  } else {
    Add(std::string_view(value.ToString()));
  }
}

}  // namespace corvane::util
