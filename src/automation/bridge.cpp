#include "automation/bridge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include "automation/dispatch.h"

namespace corvane::automation {

namespace {

std::atomic<int64_t> g_live_exports{0};

char* CopyText(std::string_view s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// A C++ object seen from the other side is its own handle (Object::CHandle).
Object::CHandle* HandleOf(cv_object* self) { return reinterpret_cast<Object::CHandle*>(self); }

class Imported;

// The Imported wrappers by the foreign object each wraps: open addressing
// with linear probing, so an entry costs no allocation of its own.
class ImportTable {
 public:
  Imported* Find(const cv_object* key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & Mask()) {
      if (slots_[i].key == key) return slots_[i].value;
      if (!slots_[i].key) return nullptr;
    }
  }
  // Enters or replaces the wrapper of `key`.
  void Put(const cv_object* key, Imported* value) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    size_t i = Home(key);
    while (slots_[i].key && slots_[i].key != key) i = (i + 1) & Mask();
    if (!slots_[i].key) ++used_;
    slots_[i] = {key, value};
  }
  // Removes the entry of `key` if it is `value`'s.
  void Remove(const cv_object* key, const Imported* value) {
    if (slots_.empty()) return;
    size_t i = Home(key);
    while (slots_[i].key != key) {
      if (!slots_[i].key) return;
      i = (i + 1) & Mask();
    }
    if (slots_[i].value != value) return;
    // Backward shift: the entries after the gap move up where their probe allows.
    for (size_t j = (i + 1) & Mask(); slots_[j].key; j = (j + 1) & Mask()) {
      const size_t home = Home(slots_[j].key);
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = {};
    --used_;
  }

 private:
  struct Slot {
    const cv_object* key = nullptr;
    Imported* value = nullptr;
  };
  size_t Mask() const { return slots_.size() - 1; }
  // The product's top bits: its low ones follow the pointer's low bits,
  // which the allocator's spacing of objects leaves alike.
  size_t Home(const cv_object* key) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    used_ = 0;
    for (const Slot& s : old)
      if (s.key) Put(s.key, s.value);
  }
  std::vector<Slot> slots_;  // a power of two of them
  unsigned shift_ = 63;      // 64 - log2 of their number
  size_t used_ = 0;
};

// The live wrappers of foreign objects, by what they wrap; an entry goes
// with its wrapper. Objects may be released on any thread, so the table is
// locked.
std::atomic<bool> g_tables_gone{false};

// The tables' lock: held for a few instructions at a time, by the loop
// thread nearly always, so a spin costs less than a mutex.
class SpinLock {
 public:
  void lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire))
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct Identities {
  SpinLock lock;
  ImportTable imported;
  ~Identities() { g_tables_gone = true; }
};

// The tables; nullptr once they are destroyed at exit or unload, when the
// wrappers that static objects still release need no entries any more.
Identities* Table() {
  static Identities table;
  return g_tables_gone ? nullptr : &table;
}

uint32_t ExportedAddRef(cv_object* self) {
  return HandleOf(self)->refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t ExportedRelease(cv_object* self) {
  Object::CHandle* h = HandleOf(self);
  const uint32_t left = h->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    --g_live_exports;
    h->owner->Release();  // the bridge's reference: the object may go now
  }
  return left;
}

void FillError(cv_error* error, const Error& e, int32_t number) {
  if (!error) return;
  error->number = number;
  error->description = CopyText(e.description());
  error->source = e.source().empty() ? nullptr : CopyText(e.source());
}

// Whether two texts of `n` bytes are the same: short ones (names, keys,
// addresses) in two loads of eight bytes each way.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) {
    uint64_t a0, b0, a1, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + n - 8, 8);
    std::memcpy(&b1, b + n - 8, 8);
    return a0 == b0 && a1 == b1;
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The C object Export gives for `o`, without the reference it hands over.
cv_object* ExportedForm(const Object& o);

// Whether `c` already holds what ToAbi would write for `v`: an argument the
// callee left as it was needs no new copy on its way back.
bool SameAsAbi(const Variant& v, const cv_variant& c) {
  switch (v.type()) {
    case VarType::Empty: return c.type == CV_EMPTY;
    case VarType::Null: return c.type == CV_NULL;
    case VarType::Boolean: return c.type == CV_BOOLEAN && c.u.boolean == (v.AsBool() ? -1 : 0);
    case VarType::Integer: return c.type == CV_INTEGER && c.u.integer == v.ToInteger();
    case VarType::Long: return c.type == CV_LONG && c.u.long_ == v.ToLong();
    case VarType::Byte: return c.type == CV_BYTE && c.u.byte == v.ToByte();
    case VarType::String: {
      if (c.type != CV_STRING || !c.u.string.data) return false;
      const std::string_view s = v.StringView();
      return c.u.string.length == s.size() && SameBytes(c.u.string.data, s.data(), s.size());
    }
    case VarType::Object: {
      // The same object: no release and export again, no import back.
      if (c.type != CV_OBJECT) return false;
      const Ref<Object>& o = v.AsObject();
      return o ? c.u.object == ExportedForm(*o) : c.u.object == nullptr;
    }
    default: return false;  // compared by their copies' bits, not worth it
  }
}

// The C++ arguments of a call from the other side, each made in place
// from its C variant: most calls have a few.
class CppArgs {
 public:
  CppArgs(const cv_variant* args, size_t n) : size_(n) {
    if (n > kLocal) {
      heap_.reserve(n);
      for (size_t i = 0; i < n; ++i) heap_.push_back(FromAbi(args[i]));
      data_ = heap_.data();
      return;
    }
    data_ = reinterpret_cast<Variant*>(local_);
    try {
      for (; made_ < n; ++made_) new (&data_[made_]) Variant(FromAbi(args[made_]));
    } catch (...) {
      Destroy();
      throw;
    }
  }
  ~CppArgs() { Destroy(); }
  CppArgs(const CppArgs&) = delete;
  CppArgs& operator=(const CppArgs&) = delete;
  Variant* data() { return data_; }
  size_t size() const { return size_; }
  Variant& operator[](size_t i) { return data_[i]; }

 private:
  void Destroy() {
    for (size_t i = 0; i < made_; ++i) data_[i].~Variant();
    made_ = 0;
  }
  static constexpr size_t kLocal = 3;
  alignas(Variant) unsigned char local_[kLocal * sizeof(Variant)];
  size_t made_ = 0;  // of the local ones
  std::vector<Variant> heap_;
  Variant* data_;
  size_t size_;
};

// The text blocks of String arguments handed across, kept between calls:
// after a call the blocks in its arguments are the caller's again (the
// callee may have put others there), so they serve the next call's
// arguments instead of new malloc()s. Nothing in it needs destroying.
class TextBlocks {
 public:
  // A malloc()ed block holding `text` and a NUL.
  char* Copy(std::string_view text) {
    Block block;
    {
      std::lock_guard<SpinLock> hold(lock_);
      if (count_ > 0) block = blocks_[--count_];
    }
    if (block.data && block.size < text.size() + 1) {
      std::free(block.data);
      block = {};
    }
    if (!block.data) {
      block.data = static_cast<char*>(std::malloc(std::max<size_t>(text.size() + 1, kSmall)));
      if (!block.data) throw std::bad_alloc();
    }
    std::memcpy(block.data, text.data(), text.size());
    block.data[text.size()] = '\0';
    return block.data;
  }
  // Takes back a block (or frees it: a large one, or when enough are kept).
  void Give(char* data) {
    const size_t size = malloc_usable_size(data);
    if (size <= kLarge) {
      std::lock_guard<SpinLock> hold(lock_);
      if (count_ < kBlocks) {
        blocks_[count_++] = {data, size};
        return;
      }
    }
    std::free(data);
  }

 private:
  struct Block {
    char* data = nullptr;
    size_t size = 0;
  };
  static constexpr size_t kSmall = 64;
  static constexpr size_t kLarge = 256;
  static constexpr size_t kBlocks = 8;
  SpinLock lock_;
  size_t count_ = 0;
  Block blocks_[kBlocks] = {};
};
constinit TextBlocks g_text_blocks;

// Room for the C arguments of a call: most calls have a few.
template <class T, size_t N>
class ArgSpace {
 public:
  // `n` values, each value-initialized (Empty).
  explicit ArgSpace(size_t n) : size_(n) {
    if (n > N) {
      heap_.resize(n);
      data_ = heap_.data();
    } else {
      data_ = local_.data();
    }
  }
  ArgSpace(const ArgSpace&) = delete;
  ArgSpace& operator=(const ArgSpace&) = delete;
  T* data() { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  std::array<T, N> local_{};
  std::vector<T> heap_;
  T* data_;
  size_t size_;
};

int32_t ExportedInvoke(cv_object* self, const char* name, int32_t flags, cv_variant* args, int32_t argc,
                       cv_variant* result, cv_error* error) {
  try {
    // Our own reference: the member may make the other side release this
    // object while the call runs.
    Ref<Object> object(HandleOf(self)->owner);
    CppArgs cpp_args(args, static_cast<size_t>(std::max(argc, 0)));
    Variant r = object->Invoke(name ? std::string_view(name) : std::string_view(), static_cast<CallKind>(flags),
                               Args(cpp_args.data(), cpp_args.size()));
    // Arguments are by reference: hand back what the callee left in them.
    for (int32_t i = 0; i < argc; ++i) {
      const Variant& now = cpp_args[static_cast<size_t>(i)];
      const cv_variant& was = args[i];
      if (was.type == CV_STRING && was.u.string.data && now.IsString()) {
        const std::string_view text = now.StringView();
        if (was.u.string.length == text.size() && SameBytes(was.u.string.data, text.data(), text.size())) continue;
      } else if (SameAsAbi(now, was)) {
        continue;
      }
      cv_variant_clear(&args[i]);
      ToAbi(now, &args[i]);
    }
    if (result) ToAbi(std::move(r), result);  // a page's block goes over as it is
    return 0;
  } catch (...) {
    // Nothing may leave through the C table, not even a failure to describe the failure.
    try {
      Error err = CurrentAsError();
      int32_t number = err.number() != 0 ? err.number() : err::kInternalError;
      FillError(error, err, number);
      return number;
    } catch (...) {
      if (error) error->number = err::kOutOfMemory;
      return err::kOutOfMemory;
    }
  }
}


// A foreign object seen from this side.
// The memory of released wrappers, for the next imports: a request imports
// a few objects and lets them go again. Nothing in it needs destroying, so
// wrappers released by static objects at exit still find it.
class WrapperPool {
 public:
  void* Take(size_t size) {
    {
      std::lock_guard<SpinLock> hold(lock_);
      if (count_ > 0) return blocks_[--count_];
    }
    return ::operator new(size);
  }
  void Give(void* block) {
    {
      std::lock_guard<SpinLock> hold(lock_);
      if (count_ < kBlocks) {
        blocks_[count_++] = block;
        return;
      }
    }
    ::operator delete(block);
  }

 private:
  static constexpr size_t kBlocks = 32;
  SpinLock lock_;
  size_t count_ = 0;
  void* blocks_[kBlocks] = {};
};
constinit WrapperPool g_wrapper_pool;

class Imported final : public Object {
 public:
  explicit Imported(cv_object* o) : o_(o) { o_->vtbl->add_ref(o_); }
  static void* operator new(size_t size) { return g_wrapper_pool.Take(size); }
  static void operator delete(void* block) { g_wrapper_pool.Give(block); }
  ~Imported() override {
    if (Identities* t = Table()) {
      std::lock_guard<SpinLock> hold(t->lock);
      t->imported.Remove(o_, this);
    }
    o_->vtbl->release(o_);
  }

  cv_object* raw() const { return o_; }

  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    // The C form of the name: on the stack when it is short, as names are.
    char short_name[64];
    std::string long_name;
    const char* n = short_name;
    if (name.size() < sizeof short_name) {
      std::memcpy(short_name, name.data(), name.size());
      short_name[name.size()] = '\0';
    } else {
      long_name.assign(name);
      n = long_name.c_str();
    }
    ArgSpace<cv_variant, 3> c_args(args.size());
    struct Cleanup {
      ArgSpace<cv_variant, 3>& v;
      cv_variant& r;
      cv_error& e;
      ~Cleanup() {
        for (size_t i = 0; i < v.size(); ++i) {
          if (v[i].type == CV_STRING && v[i].u.string.data)
            g_text_blocks.Give(v[i].u.string.data);
          else
            cv_variant_clear(&v[i]);
        }
        if (r.type != CV_EMPTY) cv_variant_clear(&r);
        if (e.description || e.source) cv_error_clear(&e);
      }
    };
    cv_variant result{CV_EMPTY, {}};
    cv_error error{0, nullptr, nullptr};
    Cleanup cleanup{c_args, result, error};
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i].IsString()) {
        const std::string_view text = args[i].StringView();
        c_args[i].u.string.data = g_text_blocks.Copy(text);
        c_args[i].u.string.length = text.size();
        c_args[i].type = CV_STRING;
      } else {
        ToAbi(args[i], &c_args[i]);
      }
    }
    int32_t rc = o_->vtbl->invoke(o_, n, static_cast<int32_t>(kind), c_args.data(),
                                  static_cast<int32_t>(c_args.size()), &result, &error);
    if (rc != 0) {
      std::string description = error.description ? error.description : StandardDescription(rc);
      throw Error(rc, std::move(description), error.source ? error.source : "");
    }
    // An argument the callee left as it was keeps the caller's value.
    for (size_t i = 0; i < args.size(); ++i) {
      const cv_variant& c = c_args[i];
      if (args[i].IsString() && c.type == CV_STRING && c.u.string.data) {
        const std::string_view text = args[i].StringView();
        if (c.u.string.length == text.size() && SameBytes(c.u.string.data, text.data(), text.size())) continue;
      } else if (SameAsAbi(args[i], c)) {
        continue;
      }
      args[i] = FromAbi(c);
    }
    // The result's block becomes the text as it is.
    if (result.type == CV_EMPTY) return {};
    if (result.type == CV_STRING && result.u.string.data) {
      result.type = CV_EMPTY;
      return Variant(MallocText::Adopt(result.u.string.data, result.u.string.length));
    }
    return TakeFromAbi(&result);
  }

 private:
  cv_object* o_;
};

cv_object* ExportedForm(const Object& o) {
  if (typeid(o) == typeid(Imported)) return static_cast<const Imported&>(o).raw();
  return &o.c_handle().c;
}

}  // namespace

const cv_object_vtbl kCObjectTable = {ExportedAddRef, ExportedRelease, ExportedInvoke};

cv_object* Export(const Ref<Object>& object) {
  if (!object) return nullptr;
  const Object& o = *object;
  if (typeid(o) == typeid(Imported)) {
    auto* imported = static_cast<Imported*>(object.get());
    cv_object* raw = imported->raw();
    raw->vtbl->add_ref(raw);
    return raw;
  }
  Object::CHandle& h = object->c_handle();
  // The first reference outside holds the object (the caller's keeps it
  // alive meanwhile, whatever another thread releases).
  if (h.refs.fetch_add(1, std::memory_order_acq_rel) == 0) {
    object->AddRef();
    ++g_live_exports;
  }
  return &h.c;
}

Ref<Object> Import(cv_object* object) {
  if (!object) return {};
  if (object->vtbl == &kCObjectTable) return Ref<Object>(HandleOf(object)->owner);
  Identities* t = Table();
  if (!t) return Ref<Object>(new Imported(object));
  std::lock_guard<SpinLock> hold(t->lock);
  Imported* found = t->imported.Find(object);
  if (found && found->TryAddRef()) {
    Ref<Object> same(found);
    found->Release();  // the reference TryAddRef took; `same` holds its own
    return same;
  }
  // A wrapper whose last reference is going away is replaced; its destructor
  // leaves the new entry alone.
  auto* fresh = new Imported(object);
  t->imported.Put(object, fresh);
  return Ref<Object>(fresh);
}

void ToAbi(const Variant& v, cv_variant* out) {
  out->type = CV_EMPTY;
  switch (v.type()) {
    case VarType::Empty: break;
    case VarType::Null: out->type = CV_NULL; break;
    case VarType::Boolean:
      out->u.boolean = v.AsBool() ? -1 : 0;
      out->type = CV_BOOLEAN;
      break;
    case VarType::Integer:
      out->u.integer = v.ToInteger();
      out->type = CV_INTEGER;
      break;
    case VarType::Long:
      out->u.long_ = v.ToLong();
      out->type = CV_LONG;
      break;
    case VarType::Single:
      out->u.single = v.ToSingle();
      out->type = CV_SINGLE;
      break;
    case VarType::Double:
      out->u.double_ = v.ToDouble();
      out->type = CV_DOUBLE;
      break;
    case VarType::Date:
      out->u.date = v.ToDouble();
      out->type = CV_DATE;
      break;
    case VarType::Byte:
      out->u.byte = v.ToByte();
      out->type = CV_BYTE;
      break;
    case VarType::Currency:
      out->u.currency = v.ToCurrency().scaled;
      out->type = CV_CURRENCY;
      break;
    case VarType::Error:
      out->u.error = v.AsErrorCode().code;
      out->type = CV_ERROR;
      break;
    case VarType::String: {
      const std::string& s = v.AsString();
      out->u.string.data = CopyText(s);
      out->u.string.length = s.size();
      out->type = CV_STRING;
      break;
    }
    case VarType::Object:
      out->u.object = Export(v.AsObject());
      out->type = CV_OBJECT;
      break;
    case VarType::Array: {
      const Array& a = v.AsArray();
      auto* ca = static_cast<cv_array*>(std::calloc(1, sizeof(cv_array)));
      if (!ca) throw std::bad_alloc();
      out->u.array = ca;
      out->type = CV_ARRAY;
      ca->dimensions = static_cast<uint32_t>(a.Dimensions());
      ca->bounds = static_cast<cv_bound*>(std::calloc(a.Dimensions() + 1, sizeof(cv_bound)));
      ca->elements = static_cast<cv_variant*>(std::calloc(a.Elements().size() + 1, sizeof(cv_variant)));
      if (!ca->bounds || !ca->elements) {
        cv_variant_clear(out);
        throw std::bad_alloc();
      }
      for (size_t d = 0; d < a.Dimensions(); ++d) ca->bounds[d] = {a.Bounds()[d].lower, a.Bounds()[d].count};
      for (size_t i = 0; i < a.Elements().size(); ++i) ToAbi(a.Elements()[i], &ca->elements[i]);
      break;
    }
  }
}

void ToAbi(Variant&& v, cv_variant* out) {
  if (!v.IsString()) {
    ToAbi(static_cast<const Variant&>(v), out);
    return;
  }
  MallocText text = v.TakeMallocText();
  out->type = CV_EMPTY;
  const size_t length = text.size();
  char* data = text.Release();
  // The empty text has no block of its own; the C form always has one.
  if (!data) data = CopyText("");
  out->u.string.data = data;
  out->u.string.length = length;
  out->type = CV_STRING;
}

Variant TakeFromAbi(cv_variant* v) {
  if (v->type != CV_STRING) {
    Variant out = FromAbi(*v);
    cv_variant_clear(v);
    return out;
  }
  MallocText text = MallocText::Adopt(v->u.string.data, v->u.string.length);
  v->type = CV_EMPTY;
  v->u.double_ = 0;
  return Variant(std::move(text));
}

Variant FromAbi(const cv_variant& v) {
  switch (v.type) {
    case CV_EMPTY: return {};
    case CV_NULL: return Variant::Null();
    case CV_BOOLEAN: return Variant(v.u.boolean != 0);
    case CV_INTEGER: return Variant(v.u.integer);
    case CV_LONG: return Variant(v.u.long_);
    case CV_SINGLE: return Variant(v.u.single);
    case CV_DOUBLE: return Variant(v.u.double_);
    case CV_DATE: return Variant(Date{v.u.date});
    case CV_BYTE: return Variant(v.u.byte);
    case CV_CURRENCY: return Variant(Currency{v.u.currency});
    case CV_ERROR: return Variant(ErrorCode{v.u.error});
    case CV_STRING:
      return Variant(std::string_view(v.u.string.data ? v.u.string.data : "", v.u.string.data ? v.u.string.length : 0));
    case CV_OBJECT: return Variant(Import(v.u.object));
    case CV_ARRAY: {
      const cv_array* ca = v.u.array;
      if (!ca) return Variant(Array());
      std::vector<Array::Bound> bounds;
      for (uint32_t d = 0; d < ca->dimensions; ++d) bounds.push_back({ca->bounds[d].lower, ca->bounds[d].count});
      Array a(std::move(bounds));
      for (size_t i = 0; i < a.Elements().size(); ++i) a.Elements()[i] = FromAbi(ca->elements[i]);
      return Variant(std::move(a));
    }
    default: throw Error(err::kTypeMismatch, "Variant type " + std::to_string(v.type) + " is not supported");
  }
}

int64_t LiveExports() { return g_live_exports.load(); }

}  // namespace corvane::automation
