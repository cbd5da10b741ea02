// A string builder: collects text in pieces and joins it once when read.
//
// Pieces go into numbered slots; slot 0 stays empty and the first piece lands
// in slot 1. The slot array starts with 101 slots and grows by a fixed 100
// slots whenever it is full, so its slot count is always 101, 201, 301, ...
//
// Storage: the pieces' text lies back to back in one buffer and each filled
// slot records where its text ends. A piece may also refer to text kept
// elsewhere (AddPiece) instead of copying it: such text is read where it
// lies when the value is read (joined into the buffer then) or copied out
// (CopyTo), so a kept text reaches the copy out without a copy of its own. Both grow geometrically underneath, so an
// append is an amortised constant-time store of the piece's own characters,
// and reading the value is one copy of the buffer. Reset keeps the storage
// (up to kKeepBytes each of text and piece ends), so a builder used for one page after another
// reuses the same memory instead of fresh pages.
#pragma once

#include <cstddef>
#include <memory>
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
  std::string Value() const { return std::string(View()); }
  // The same text without a copy; valid until the next Add or Reset.
  std::string_view View() const {
    if (!refs_.empty()) Join();
    return text_;
  }
  // Copies the whole text, Length() bytes, to `out`.
  void CopyTo(char* out) const;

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

  // Writes one piece of AddPiece: text copied now, and text of the piece's
  // `keep` referred to where it lies.
  class Piece {
   public:
    void Copy(std::string_view text) { b_.text_.append(text); }
    void Refer(std::string_view text) {
      if (text.empty()) return;
      b_.refs_.push_back(Ref{b_.text_.size(), text});
      b_.referred_ += text.size();
    }

   private:
    friend class FastString;
    explicit Piece(FastString& b) : b_(b) {}
    FastString& b_;
  };
  // Appends one piece that `write(FastString::Piece&)` writes; the text it
  // refers to lies in memory that `keep` holds, and the builder holds `keep`
  // until Reset. If `write` throws, the builder stays as it was.
  template <class Write>
  void AddPiece(std::shared_ptr<const void> keep, Write&& write);

  // The fields behind the builder, read-only.
  size_t SlotCount() const { return slots_; }
  size_t UpperBound() const { return slots_ - 1; }
  size_t NextIndex() const { return ends_.size(); }
  size_t GrowBy() const { return kGrowBy; }
  // The text of one slot, 0 to UpperBound() (std::out_of_range beyond);
  // valid until the next Add or Reset.
  std::string_view Slot(size_t index) const;
  // Length of Value() without joining.
  size_t Length() const { return text_.size() + referred_; }

 private:
  // Text referred to, which stands before text_[at].
  struct Ref {
    size_t at;
    std::string_view text;
  };
  // Joins the referred texts into text_.
  void Join() const;

  mutable std::string text_;  // the pieces' copied text, back to back
  mutable std::vector<Ref> refs_;
  mutable size_t referred_ = 0;  // the bytes of refs_
  std::vector<std::shared_ptr<const void>> keeps_;
  std::vector<size_t> ends_;  // ends_[i]: end of slot i's text in the joined text; slot 0 is empty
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
  ends_.push_back(Length());  // capacity reserved above: cannot throw
  slots_ = slots;
}

template <class Write>
void FastString::AddPiece(std::shared_ptr<const void> keep, Write&& write) {
  const size_t slots = NextIndex() > UpperBound() ? slots_ + kGrowBy : slots_;
  if (ends_.size() == ends_.capacity()) ends_.reserve(2 * ends_.capacity() + 1);
  const bool held = !keeps_.empty() && keeps_.back() == keep;
  if (!held) keeps_.push_back(std::move(keep));
  const size_t before = text_.size(), refs = refs_.size(), referred = referred_;
  try {
    Piece piece(*this);
    write(piece);
  } catch (...) {
    text_.resize(before);
    refs_.resize(refs);
    referred_ = referred;
    if (!held) keeps_.pop_back();
    throw;
  }
  ends_.push_back(Length());  // capacity reserved above: cannot throw
  slots_ = slots;
}

}  // namespace corvane::util
