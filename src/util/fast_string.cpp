#include "util/fast_string.h"

#include <cstring>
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
  refs_.clear();
  referred_ = 0;
  keeps_.clear();
  ends_.clear();
  ends_.push_back(0);
  slots_ = kGrowBy + 1;
}

std::string_view FastString::Slot(size_t index) const {
  if (index > UpperBound()) throw std::out_of_range("FastString slot");
  if (index == 0 || index >= NextIndex()) return {};
  return View().substr(ends_[index - 1], ends_[index] - ends_[index - 1]);
}

void FastString::CopyTo(char* out) const {
  size_t at = 0;
  for (const Ref& r : refs_) {
    std::memcpy(out, text_.data() + at, r.at - at);
    out += r.at - at;
    std::memcpy(out, r.text.data(), r.text.size());
    out += r.text.size();
    at = r.at;
  }
  std::memcpy(out, text_.data() + at, text_.size() - at);
}

void FastString::Join() const {
  std::string joined;
  joined.resize(Length());
  CopyTo(joined.data());
  text_.swap(joined);
  refs_.clear();
  referred_ = 0;
}

// A failure while growing (out of memory) leaves the builder as it was.
void FastString::Add(std::string_view text) {
  size_t slots = NextIndex() > UpperBound() ? slots_ + kGrowBy : slots_;
  ends_.push_back(Length() + text.size());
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
