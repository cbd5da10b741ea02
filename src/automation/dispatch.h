// Building late-bound objects and calling them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "automation/variant.h"

namespace corvane::automation {

// Calls a member of the object held by target: error 424 when target holds no
// object, 91 when it holds Nothing. Arguments are passed by reference.
Variant Invoke(const Variant& target, std::string_view member, CallKind kind, Args args);

// Calls a member as a method or property get, with arguments by value.
template <class... A>
Variant Call(const Variant& target, std::string_view member, A&&... args) {
  std::array<Variant, sizeof...(A)> a{Variant(std::forward<A>(args))...};
  return Invoke(target, member, CallKind::MethodOrGet, Args(a.data(), a.size()));
}

// Assigns a property.
void Put(const Variant& target, std::string_view member, Variant value);

// Argument checks for member implementations: wrong counts raise error 450.
void ExpectArgs(Args args, size_t min, size_t max);
inline void ExpectArgs(Args args, size_t exactly) { ExpectArgs(args, exactly, exactly); }

// A table of members for a class, shared by all its instances:
//
//   static const MemberTable<Host>& Members() {
//     static const auto table = MemberTable<Host>()
//         .Method("GetAppPath", [](Host& h, Args) { return Variant(h.path); })
//         .Property("Caption", get, put);
//     return table;
//   }
// The places of a class's member names, matched without regard to case: an
// open-addressed table hashed by the length and three folded letters of a
// name, so a call finds its member in a probe or two without hashing the
// whole name (the table is made once per class; its names are few).
class MemberIndex {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Enters place `k` for `name` (not yet in the table).
  void Add(std::string_view name, size_t k);
  // The place of `name`, or kNone; name_of(k) gives the name at place k.
  template <class NameOf>
  size_t Find(std::string_view name, const NameOf& name_of) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
      const uint32_t k = slots_[i];
      if (k == kEmpty) return kNone;
      if (EqualsNoCase(name_of(k), name)) return k;
    }
  }

 private:
  static constexpr uint32_t kEmpty = static_cast<uint32_t>(-1);
  static size_t Hash(std::string_view s) {
    // The first four and the last four bytes with bit 5 set: ASCII letters
    // differ from their capitals in that bit only.
    uint32_t head = 0, tail = 0;
    if (s.size() >= 4) {
      std::memcpy(&head, s.data(), 4);
      std::memcpy(&tail, s.data() + s.size() - 4, 4);
    } else {
      for (char c : s) head = head << 8 | static_cast<unsigned char>(c);
    }
    const uint64_t h = (uint64_t{head | 0x20202020u} << 32 | (tail | 0x20202020u)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>((h ^ s.size()) >> 40 ^ h >> 20);
  }
  std::vector<uint32_t> slots_;  // places; a power of two of them, at most half used
  std::vector<uint32_t> places_;
  std::vector<size_t> hashes_;
};

inline void MemberIndex::Add(std::string_view name, size_t k) {
  hashes_.push_back(Hash(name));
  places_.push_back(static_cast<uint32_t>(k));
  if (places_.size() * 2 > slots_.size()) {
    slots_.assign(std::max<size_t>(16, slots_.size() * 2), kEmpty);
    for (size_t j = 0; j < places_.size(); ++j) {
      size_t i = hashes_[j] & (slots_.size() - 1);
      while (slots_[i] != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = places_[j];
    }
    return;
  }
  size_t i = hashes_.back() & (slots_.size() - 1);
  while (slots_[i] != kEmpty) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = places_.back();
}

template <class T>
class MemberTable {
 public:
  using Call = std::function<Variant(T&, Args)>;
  // Property put: the index arguments (all but the last) and the new value.
  using Put = std::function<void(T&, Args, const Variant&)>;

  MemberTable& Method(std::string_view name, Call call) { return Add(name, std::move(call), nullptr); }
  MemberTable& Getter(std::string_view name, Call get) { return Add(name, std::move(get), nullptr); }
  MemberTable& Property(std::string_view name, Call get, Put put) {
    return Add(name, std::move(get), std::move(put));
  }

  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // Member names in the order they were added.
  std::vector<std::string> Names() const;

  Variant Dispatch(T& self, std::string_view name, CallKind kind, Args args) const;

 private:
  struct Entry {
    std::string name;
    Call call;
    Put put;
  };
  MemberTable& Add(std::string_view name, Call call, Put put) {
    const bool known = Find(name) != nullptr;  // the first of two same names answers
    entries_.push_back({std::string(name), std::move(call), std::move(put)});
    if (!known) index_.Add(entries_.back().name, entries_.size() - 1);
    return *this;
  }
  const Entry* Find(std::string_view name) const {
    const size_t i = index_.Find(name, [this](size_t k) -> std::string_view { return entries_[k].name; });
    return i == MemberIndex::kNone ? nullptr : &entries_[i];
  }
  std::vector<Entry> entries_;
  MemberIndex index_;  // by name, any case
};

// Base for classes whose members are a static MemberTable `T::Members()`.
template <class T>
class Dispatchable : public Object {
 public:
  Variant Invoke(std::string_view name, CallKind kind, Args args) override;
};

// An object whose members are set up per instance: for fakes, small host
// objects and glue. Methods are functions; values are stored properties that
// a get reads and a put replaces.
class FunctionObject : public Object {
 public:
  using Fn = std::function<Variant(Args)>;
  explicit FunctionObject(std::string type_name = "Object") : type_name_(std::move(type_name)) {}

  FunctionObject& On(std::string_view name, Fn fn);
  FunctionObject& Value(std::string_view name, Variant value);

  Variant Invoke(std::string_view name, CallKind kind, Args args) override;
  std::string TypeName() const override { return type_name_; }

 private:
  std::string type_name_;
  std::unordered_map<std::string, Fn> methods_;
  std::unordered_map<std::string, Variant> values_;
};

template <class T>
std::vector<std::string> MemberTable<T>::Names() const {
  std::vector<std::string> names;
  for (const auto& e : entries_) names.push_back(e.name);
  return names;
}

template <class T>
Variant MemberTable<T>::Dispatch(T& self, std::string_view name, CallKind kind, Args args) const {
  const Entry* found = Find(name);
  if (!found) throw Error(err::kMemberNotSupported);
  const Entry& e = *found;
  if (IsPut(kind)) {
    if (!e.put || args.empty()) throw Error(err::kWrongArgumentCount);
    e.put(self, args.first(args.size() - 1), args.back());
    return {};
  }
  return e.call(self, args);
}

template <class T>
Variant Dispatchable<T>::Invoke(std::string_view name, CallKind kind, Args args) {
  return T::Members().Dispatch(static_cast<T&>(*this), name, kind, args);
}

}  // namespace corvane::automation
