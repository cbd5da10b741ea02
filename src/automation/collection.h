// The platform's Collection: items in arrival order, numbered from 1, with
// optional text keys (matched without regard to case).
#pragma once

#include <deque>
#include <string>

#include "automation/dispatch.h"

namespace corvane::automation {

class Collection : public Dispatchable<Collection> {
 public:
  void Add(Variant item, std::string key = {});
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Error 9 for an index outside 1 to Count or a key it does not hold.
  const Variant& Item(int32_t index) const;
  const Variant& Item(std::string_view key) const;
  void Remove(int32_t index);
  void Clear() { items_.clear(); }

  // Late-bound members: Add(item [, key]), Count, Item(index or key) (also the
  // default member), Remove(index or key), and For Each over the items
  // (automation/enumeration.h).
  static const MemberTable<Collection>& Members();
  std::string TypeName() const override { return "Collection"; }

 private:
  struct Entry {
    Variant item;
    std::string key;  // lower case, empty when none
  };
  size_t Find(const Variant& index_or_key) const;
  std::deque<Entry> items_;
};

}  // namespace corvane::automation
