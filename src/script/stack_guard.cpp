#include "script/stack_guard.h"

#include <pthread.h>

#include <algorithm>

namespace corvane::script {

namespace {

// Room kept free below the limit for library code, error unwinding and the
// sanitizers' own frames.
constexpr uintptr_t kMargin = 2 * 1024 * 1024;

thread_local uintptr_t g_limit = 0;

uintptr_t Here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

uintptr_t StackLow() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<uintptr_t>(addr);
}

}  // namespace

StackBase::StackBase() : outermost_(g_limit == 0) {
  if (!outermost_) return;
  uintptr_t here = Here();
  uintptr_t low = StackLow();
  if (low == 0 || low >= here) {
    g_limit = here - std::min<uintptr_t>(here, 512 * 1024);  // unknown: assume a small stack
    return;
  }
  uintptr_t available = here - low;
  g_limit = available > 3 * kMargin ? low + kMargin : here - available * 2 / 3;
}

StackBase::~StackBase() {
  if (outermost_) g_limit = 0;
}

bool StackExhausted() { return g_limit != 0 && Here() < g_limit; }

}  // namespace corvane::script
