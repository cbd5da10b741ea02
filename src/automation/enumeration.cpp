#include "automation/enumeration.h"

#include "automation/dispatch.h"

namespace corvane::automation {

namespace {

class Enumerator : public Dispatchable<Enumerator> {
 public:
  explicit Enumerator(std::vector<Variant> items) : items_(std::move(items)) {}

  static const MemberTable<Enumerator>& Members() {
    static const auto table = MemberTable<Enumerator>().Method("Next", [](Enumerator& e, Args a) {
      ExpectArgs(a, 1);
      if (e.next_ >= e.items_.size()) return Variant(false);
      a[0] = e.items_[e.next_++];
      return Variant(true);
    });
    return table;
  }
  std::string TypeName() const override { return "Enumerator"; }

 private:
  std::vector<Variant> items_;
  size_t next_ = 0;
};

}  // namespace

Ref<Object> MakeEnumerator(std::vector<Variant> items) { return MakeRef<Enumerator>(std::move(items)); }

void ForEachItem(const Variant& target, const std::function<void(const Variant&)>& f) {
  Variant enumerator = Invoke(target, kNewEnumMember, CallKind::PropertyGet, {});
  Variant item;
  while (Invoke(enumerator, "Next", CallKind::Method, Args(&item, 1)).ToBool()) f(item);
}

}  // namespace corvane::automation
