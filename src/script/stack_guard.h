// Keeps deep recursion (nested calls, deeply nested expressions) from
// overflowing the thread's stack.
//
// The outermost `StackBase` on a thread notes how much stack is left below
// it; `StackExhausted()` says whether the current frame has come within a
// safety margin of the end. Code that recurses checks it and raises error 28
// (out of stack space) instead of crashing.
#pragma once

#include <cstdint>

namespace corvane::script {

class StackBase {
 public:
  StackBase();
  ~StackBase();
  StackBase(const StackBase&) = delete;
  StackBase& operator=(const StackBase&) = delete;

 private:
  bool outermost_;
};

bool StackExhausted();

}  // namespace corvane::script
