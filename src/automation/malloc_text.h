// Text in a block of the C runtime's heap, the form a String takes on the C
// boundary (automation/abi.h): malloc()ed, NUL-terminated, with its length.
//
// A `MallocText` owns its block and frees it with free(). It lets a long text
// (a page) cross the boundary by handing the block over instead of copying it:
// the side that built the text copies it once into a block, the block's
// pointer goes into the C variant, and the receiving side adopts it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace corvane::automation {

class MallocText {
 public:
  MallocText() = default;  // no block: the empty text
  // A new block holding a copy of `text`; std::bad_alloc when there is no memory.
  static MallocText Copy(std::string_view text);
  // Takes over `data`, a malloc()ed block of `length` bytes and a NUL (or nullptr).
  static MallocText Adopt(char* data, size_t length) { return MallocText(data, data ? length : 0); }

  MallocText(MallocText&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}
  MallocText& operator=(MallocText&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      length_ = std::exchange(other.length_, 0);
    }
    return *this;
  }
  // A copy is a new block.
  MallocText(const MallocText& other) : MallocText(Copy(other.View())) {}
  MallocText& operator=(const MallocText& other) {
    if (this != &other) *this = Copy(other.View());
    return *this;
  }
  ~MallocText() {
    if (data_) std::free(data_);
  }

  std::string_view View() const { return {data_ ? data_ : "", length_}; }
  operator std::string_view() const { return View(); }
  const char* data() const { return data_ ? data_ : ""; }
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

  friend bool operator==(const MallocText& a, const MallocText& b) { return a.View() == b.View(); }

  // Gives up the block (nullptr for the empty text without one); the caller
  // frees it with free().
  char* Release() {
    length_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  MallocText(char* data, size_t length) : data_(data), length_(length) {}
  char* data_ = nullptr;
  size_t length_ = 0;
};

}  // namespace corvane::automation
