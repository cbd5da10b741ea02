// A string builder: collects text in pieces and joins it once when read.
//
// Pieces go into numbered slots; slot 0 stays empty and the first piece lands
// in slot 1. The slot array starts with 101 slots and grows by a fixed 100
// slots whenever it is full, so its slot count is always 101, 201, 301, ...
//
// Storage: the pieces' text lies back to back in one buffer and each filled
// slot records where its text ends. Both grow geometrically underneath, so an
// append is an amortised constant-time store of the piece's own characters,
// and reading the value is one copy of the buffer. Reset keeps the storage
// (up to kKeepBytes each of text and piece ends), so a builder used for one page after another
// reuses the same memory instead of fresh pages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::automation {
class Variant;
}

namespace corvane::util {

class FastString {
 public:
  static constexpr size_t kGrowBy = 100;
  // Reset gives back the text's or the piece ends' storage beyond this size.
  static constexpr size_t kKeepBytes = size_t{64} << 20;

  FastString();

  // Discards every piece: 101 empty slots, next piece to slot 1.
  void Reset();

  // All slots joined in order, without separator. The pieces stay in place.
  std::string Value() const { return text_; }
  // The same text without a copy; valid until the next Add or Reset.
  std::string_view View() const { return text_; }

  // Appends one piece.
  void Add(std::string_view text);
  void Add(std::string&& text) { Add(std::string_view(text)); }
  void Add(const std::string& text) { Add(std::string_view(text)); }
  void Add(const char* text) { Add(std::string_view(text)); }
  // A number, date or other value is stored in its text form. A value
  // without text form (Null) raises its conversion error and adds nothing.
  void Add(const automation::Variant& value);
  // Appends one piece that `write(std::string& text)` appends in place to
  // the builder's text; `write` may only append. If it throws, the builder
  // stays as it was.
  template <class Write>
  void AddWith(Write&& write);

  // The fields behind the builder, read-only.
  size_t SlotCount() const { return slots_; }
  size_t UpperBound() const { return slots_ - 1; }
  size_t NextIndex() const { return ends_.size(); }
  size_t GrowBy() const { return kGrowBy; }
  // The text of one slot, 0 to UpperBound() (std::out_of_range beyond);
  // valid until the next Add or Reset.
  std::string_view Slot(size_t index) const;
  // Length of Value() without joining.
  size_t Length() const { return text_.size(); }

 private:
  std::string text_;          // the pieces, back to back
  std::vector<size_t> ends_;  // ends_[i]: end of slot i's text in text_; slot 0 is empty
  size_t slots_ = kGrowBy + 1;
};

template <class Write>
void FastString::AddWith(Write&& write) {
  const size_t slots = NextIndex() > UpperBound() ? slots_ + kGrowBy : slots_;
  if (ends_.size() == ends_.capacity()) ends_.reserve(2 * ends_.capacity() + 1);
  const size_t before = text_.size();
  try {
    write(text_);
  } catch (...) {
    text_.resize(before);
    throw;
  }
  ends_.push_back(text_.size());  // capacity reserved above: cannot throw
  slots_ = slots;
}

}  // namespace corvane::util
