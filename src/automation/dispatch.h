// Building late-bound objects and calling them.
#pragma once

#include <array>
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

  bool Has(std::string_view name) const { return index_.find(name) != index_.end(); }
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
    index_.emplace(std::string(name), entries_.size());
    entries_.push_back({std::string(name), std::move(call), std::move(put)});
    return *this;
  }
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> index_;  // by name, any case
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
  auto it = index_.find(name);
  if (it == index_.end()) throw Error(err::kMemberNotSupported);
  const Entry& e = entries_[it->second];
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
