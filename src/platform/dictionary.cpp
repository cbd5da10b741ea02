#include "platform/dictionary.h"

#include <cstring>

#include "automation/enumeration.h"

namespace corvane::platform {

namespace {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::Variant;
using automation::VarType;
namespace err = automation::err;

[[noreturn]] void KeyExists() {
  throw Error(kKeyExists, "This key is already associated with an element of this collection");
}
[[noreturn]] void NotFound() { throw Error(kElementNotFound, "Element not found"); }

}  // namespace

// One text per key identity: a kind letter and the value.
std::string Dictionary::Fingerprint(const Variant& key) const {
  switch (key.type()) {
    case VarType::Empty: return "e";
    case VarType::Null: return "n";
    case VarType::Boolean: return key.AsBool() ? "b1" : "b0";
    case VarType::String: return "s" + (compare_mode_ == 0 ? key.AsString() : automation::Lower(key.AsString()));
    case VarType::Date: {
      double d = key.ToDouble();
      return "d" + std::string(reinterpret_cast<const char*>(&d), sizeof d);
    }
    case VarType::Object: {
      const void* p = key.AsObject().get();
      return "o" + std::string(reinterpret_cast<const char*>(&p), sizeof p);
    }
    case VarType::Array: throw Error(err::kTypeMismatch);
    default: {
      // Every kind of number by its value; +0 and -0 are one key.
      double d = key.ToDouble();
      if (d == 0) d = 0;
      std::string bits(sizeof d, '\0');
      std::memcpy(bits.data(), &d, sizeof d);
      return "#" + bits;
    }
  }
}

void Dictionary::Add(const Variant& key, Variant item) {
  std::string fp = Fingerprint(key);
  if (index_.count(fp)) KeyExists();
  entries_.push_back({key, std::move(item)});
  index_.emplace(std::move(fp), std::prev(entries_.end()));
}

bool Dictionary::Exists(const Variant& key) const { return index_.count(Fingerprint(key)) != 0; }

automation::Variant& Dictionary::Item(const Variant& key) {
  std::string fp = Fingerprint(key);
  if (auto it = index_.find(fp); it != index_.end()) return it->second->item;
  entries_.push_back({key, Variant()});
  index_.emplace(std::move(fp), std::prev(entries_.end()));
  return entries_.back().item;
}

void Dictionary::Set(const Variant& key, Variant item) { Item(key) = std::move(item); }

void Dictionary::Rename(const Variant& key, const Variant& new_key) {
  auto it = index_.find(Fingerprint(key));
  if (it == index_.end()) NotFound();
  std::string fp = Fingerprint(new_key);
  if (fp == it->first) {
    it->second->key = new_key;
    return;
  }
  if (index_.count(fp)) KeyExists();
  List::iterator entry = it->second;
  index_.erase(it);
  entry->key = new_key;
  index_.emplace(std::move(fp), entry);
}

void Dictionary::Remove(const Variant& key) {
  auto it = index_.find(Fingerprint(key));
  if (it == index_.end()) NotFound();
  entries_.erase(it->second);
  index_.erase(it);
}

void Dictionary::RemoveAll() {
  index_.clear();
  entries_.clear();
}

automation::Variant Dictionary::Keys() const {
  std::vector<Variant> keys;
  for (const auto& e : entries_) keys.push_back(e.key);
  return Variant(automation::Array::Of(std::move(keys)));
}

automation::Variant Dictionary::Items() const {
  std::vector<Variant> items;
  for (const auto& e : entries_) items.push_back(e.item);
  return Variant(automation::Array::Of(std::move(items)));
}

void Dictionary::SetCompareMode(int32_t mode) {
  if (mode < 0 || mode > 2 || !entries_.empty()) throw Error(err::kInvalidProcedureCall);
  compare_mode_ = mode;
}

const automation::MemberTable<Dictionary>& Dictionary::Members() {
  static const auto get_item = [](Dictionary& d, Args a) {
    ExpectArgs(a, 1);
    return d.Item(a[0]);
  };
  static const auto put_item = [](Dictionary& d, Args index, const Variant& value) {
    ExpectArgs(index, 1);
    d.Set(index[0], value);
  };
  static const auto table =
      automation::MemberTable<Dictionary>()
          .Method("Add",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 2);
                    d.Add(a[0], a[1]);
                    return Variant();
                  })
          .Property("Item", get_item, put_item)
          .Property("", get_item, put_item)
          .Property(
              "Key", [](Dictionary&, Args) -> Variant { throw Error(err::kMemberNotSupported); },
              [](Dictionary& d, Args index, const Variant& value) {
                ExpectArgs(index, 1);
                d.Rename(index[0], value);
              })
          .Method("Exists",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 1);
                    return Variant(d.Exists(a[0]));
                  })
          .Method("Remove",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 1);
                    d.Remove(a[0]);
                    return Variant();
                  })
          .Method("RemoveAll",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    d.RemoveAll();
                    return Variant();
                  })
          .Getter("Count",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    return Variant(d.Count());
                  })
          .Method("Keys",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    return d.Keys();
                  })
          .Method("Items",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    return d.Items();
                  })
          .Property(
              "CompareMode",
              [](Dictionary& d, Args a) {
                ExpectArgs(a, 0);
                return Variant(d.CompareMode());
              },
              [](Dictionary& d, Args index, const Variant& value) {
                ExpectArgs(index, 0);
                d.SetCompareMode(value.ToLong());
              })
          .Getter(automation::kNewEnumMember, [](Dictionary& d, Args a) {
            ExpectArgs(a, 0);
            std::vector<Variant> keys;
            for (const auto& e : d.entries_) keys.push_back(e.key);
            return Variant(automation::MakeEnumerator(std::move(keys)));
          });
  return table;
}

automation::Ref<automation::Object> NewDictionary() { return automation::MakeRef<Dictionary>(); }

}  // namespace corvane::platform
