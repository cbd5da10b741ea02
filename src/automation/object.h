// Late-bound objects: members called by name, arguments by reference.
//
// An `Object` answers `Invoke(name, kind, args)`. Names match without regard to
// letter case; the empty name is the object's default member (so
// `Request.QueryString("key")` is a get of "QueryString" with one argument, and
// `coll("key")` a get of "" on the collection). Arguments come first-to-last
// and by reference: a callee may assign to any of them. For a property put the
// new value is the last argument. Errors are thrown as `automation::Error`.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "automation/abi.h"
#include "automation/error.h"

namespace corvane::automation {

class Variant;
using Args = std::span<Variant>;

// The function table of every C++ object seen as a C object (bridge.cpp).
extern const cv_object_vtbl kCObjectTable;

// How a member is called; a plain script call `x = o.M` is a method or a get.
enum class CallKind : int32_t {
  Method = 1,
  PropertyGet = 2,
  MethodOrGet = 3,
  PropertyPut = 4,
  PropertyPutRef = 8,
};
inline bool IsPut(CallKind k) {
  return (static_cast<int32_t>(k) & (static_cast<int32_t>(CallKind::PropertyPut) |
                                     static_cast<int32_t>(CallKind::PropertyPutRef))) != 0;
}

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  virtual Variant Invoke(std::string_view name, CallKind kind, Args args) = 0;
  // The class name a script's TypeName reports.
  virtual std::string TypeName() const { return "Object"; }

  void AddRef() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // A new reference unless the last one is gone already (the object is being
  // destroyed): for tables that find objects without holding them.
  bool TryAddRef() const noexcept {
    uint32_t n = refs_.load(std::memory_order_relaxed);
    while (n != 0)
      if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    return false;
  }
  void Release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // The object as a C object (automation/abi.h), for the bridge: its
  // function table, the references the other side of the boundary holds,
  // and the way back to this object. The bridge holds one reference of its
  // own while the other side holds any.
  struct CHandle {
    cv_object c;
    std::atomic<uint32_t> refs{0};
    Object* owner;
  };
  CHandle& c_handle() const { return c_handle_; }

 private:
  mutable std::atomic<uint32_t> refs_{0};
  mutable CHandle c_handle_{{&kCObjectTable}, {0}, this};
};

// Intrusive reference to an object; a null Ref is the platform's Nothing.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> MakeRef(A&&... args) {
  return Ref<T>(new T(std::forward<A>(args)...));
}

// Case-insensitive (ASCII) comparison and folding, as member names match.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Lower(std::string_view s);
std::string Upper(std::string_view s);

// Hash and equality of names without regard to (ASCII) case, for tables
// looked up by any text without making its folded copy.
struct NoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept;
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsNoCase(a, b); }
};

}  // namespace corvane::automation
