// "Scripting.Dictionary": items under unique keys, in the order added.
//
// Keys may be any value but an array: text, numbers (equal by value, whatever
// their kind: 1, CLng(1) and 1.0 are one key), dates, booleans, Empty, Null
// and objects (by identity). With CompareMode 1 (text) or 2 (database), text
// keys match without regard to case (ASCII letters); 0 (binary, the default)
// matches them exactly.
//
// Late-bound members:
//   Add key, item          error 457 when the key exists
//   Item(key) / d(key)     get: the item; a missing key is added with an
//                          Empty item (as the platform does). Let or Set:
//                          replaces the item or adds the key.
//   Key(key) = new key     renames; 32811 when the key is missing, 457 when
//                          the new key exists
//   Exists(key), Count, Keys, Items (arrays from 0, in order), Remove key
//   (32811 when missing), RemoveAll
//   CompareMode            get, and let while the dictionary is empty (error
//                          5 otherwise, or for a mode other than 0 to 2)
//   For Each               walks the keys (automation/enumeration.h)
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "automation/dispatch.h"

namespace corvane::platform {

inline constexpr int32_t kKeyExists = 457;
inline constexpr int32_t kElementNotFound = 32811;

class Dictionary : public automation::Dispatchable<Dictionary> {
 public:
  using Variant = automation::Variant;

  void Add(const Variant& key, Variant item);
  bool Exists(const Variant& key) const;
  // The item, adding the key with Empty when missing.
  Variant& Item(const Variant& key);
  void Set(const Variant& key, Variant item);
  void Rename(const Variant& key, const Variant& new_key);
  void Remove(const Variant& key);
  void RemoveAll();
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  Variant Keys() const;
  Variant Items() const;
  int32_t CompareMode() const { return compare_mode_; }
  void SetCompareMode(int32_t mode);

  static const automation::MemberTable<Dictionary>& Members();
  std::string TypeName() const override { return "Dictionary"; }

 private:
  struct Entry {
    Variant key;
    Variant item;
  };
  using List = std::list<Entry>;
  std::string Fingerprint(const Variant& key) const;
  List entries_;
  std::unordered_map<std::string, List::iterator> index_;
  int32_t compare_mode_ = 0;
};

automation::Ref<automation::Object> NewDictionary();

}  // namespace corvane::platform
