// The platform's Collection, directly and through late binding.
#include "automation/collection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "automation/bridge.h"
#include "automation/enumeration.h"
#include "test_util.h"

namespace corvane::automation {
namespace {

using testing::ErrorNumberOf;

// Counts live instances, to see that a collection releases what it held.
class Tracked : public FunctionObject {
 public:
  static inline int live = 0;
  Tracked() { ++live; }
  ~Tracked() override { --live; }
};

std::vector<Variant> Items(const Collection& c) {
  std::vector<Variant> out;
  for (int32_t i = 1; i <= c.Count(); ++i) out.push_back(c.Item(i));
  return out;
}

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    coll_ = MakeRef<Collection>();
    coll_->Add("one", "A");
    coll_->Add(2);
    coll_->Add("three", "c");
    v_ = Variant(coll_);
  }
  Ref<Collection> coll_;
  Variant v_;
};

TEST_F(CollectionTest, OneBasedInArrivalOrder) {
  EXPECT_EQ(coll_->Count(), 3);
  EXPECT_EQ(Items(*coll_), (std::vector<Variant>{"one", 2, "three"}));
  EXPECT_EQ(coll_->Item("a"), Variant("one"));
  EXPECT_EQ(coll_->Item("C"), Variant("three"));

  coll_->Remove(2);
  EXPECT_EQ(Items(*coll_), (std::vector<Variant>{"one", "three"}));
  EXPECT_EQ(coll_->Item("c"), Variant("three"));  // keys follow their items
  coll_->Add("four", "d");
  EXPECT_EQ(Items(*coll_), (std::vector<Variant>{"one", "three", "four"}));
  coll_->Remove(1);
  EXPECT_EQ(coll_->Item(1), Variant("three"));
  coll_->Clear();
  EXPECT_EQ(coll_->Count(), 0);
}

TEST_F(CollectionTest, OutOfRangeAndMissingKeys) {
  struct {
    const char* what;
    std::function<void()> f;
    int32_t error;
  } cases[] = {
      {"index 0", [&] { (void)coll_->Item(0); }, err::kSubscriptOutOfRange},
      {"index 4", [&] { (void)coll_->Item(4); }, err::kSubscriptOutOfRange},
      {"index -1", [&] { (void)coll_->Item(-1); }, err::kSubscriptOutOfRange},
      {"missing key", [&] { (void)coll_->Item("b"); }, err::kSubscriptOutOfRange},
      {"empty key", [&] { (void)coll_->Item(""); }, err::kSubscriptOutOfRange},
      {"remove 0", [&] { coll_->Remove(0); }, err::kSubscriptOutOfRange},
      {"remove 4", [&] { coll_->Remove(4); }, err::kSubscriptOutOfRange},
      {"duplicate key", [&] { coll_->Add("again", "a"); }, 457},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorNumberOf(c.f), c.error) << c.what;
  EXPECT_EQ(coll_->Count(), 3);  // failed calls change nothing
  Collection empty;
  EXPECT_EQ(ErrorNumberOf([&] { (void)empty.Item(1); }), err::kSubscriptOutOfRange);
}

TEST_F(CollectionTest, LateBoundMembers) {
  EXPECT_EQ(Call(v_, "Count"), Variant(3));
  EXPECT_EQ(Call(v_, "Item", 1), Variant("one"));
  EXPECT_EQ(Call(v_, "item", "A"), Variant("one"));
  // The default member: coll(index) and coll(key).
  EXPECT_EQ(Call(v_, "", 3), Variant("three"));
  EXPECT_EQ(Call(v_, "", "c"), Variant("three"));
  EXPECT_EQ(Call(v_, "", 2.0), Variant(2));
  EXPECT_EQ(Call(v_, "", int16_t{2}), Variant(2));

  Call(v_, "ADD", "five", "E");
  Call(v_, "Add", "six");
  EXPECT_EQ(Call(v_, "Count"), Variant(5));
  EXPECT_EQ(Call(v_, "", "e"), Variant("five"));
  EXPECT_EQ(Call(v_, "", 5), Variant("six"));

  Call(v_, "Remove", "a");  // by key
  Call(v_, "remove", 1);    // by index: now the former second item
  EXPECT_EQ(Items(*coll_), (std::vector<Variant>{"three", "five", "six"}));
}

TEST_F(CollectionTest, LateBoundErrors) {
  struct {
    const char* member;
    std::vector<Variant> args;
    int32_t error;
  } cases[] = {
      {"Item", {0}, err::kSubscriptOutOfRange},
      {"", {4}, err::kSubscriptOutOfRange},
      {"", {"zz"}, err::kSubscriptOutOfRange},
      {"", {"2"}, err::kSubscriptOutOfRange},  // text is always a key
      {"", {Variant()}, err::kSubscriptOutOfRange},
      {"", {"x", 1}, err::kWrongArgumentCount},
      {"", {}, err::kWrongArgumentCount},
      {"Item", {}, err::kWrongArgumentCount},
      {"Count", {1}, err::kWrongArgumentCount},
      {"Add", {}, err::kWrongArgumentCount},
      {"Add", {"dup", "C"}, 457},
      {"Remove", {9}, err::kSubscriptOutOfRange},
      {"Remove", {"zz"}, err::kSubscriptOutOfRange},
      {"Remove", {}, err::kWrongArgumentCount},
      {"Sort", {}, err::kMemberNotSupported},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ErrorNumberOf([&] { Invoke(v_, c.member, CallKind::MethodOrGet, Args(c.args.data(), c.args.size())); }),
              c.error)
        << "'" << c.member << "' with " << c.args.size() << " arguments";
  }
  EXPECT_EQ(ErrorNumberOf([&] { Put(v_, "Count", 1); }), err::kWrongArgumentCount);
  EXPECT_EQ(Call(v_, "Count"), Variant(3));
}

TEST(CollectionObjectsTest, HoldsObjectsUntilRemovedOrDestroyed) {
  ASSERT_EQ(Tracked::live, 0);
  {
    auto coll = MakeRef<Collection>();
    coll->Add(Variant(MakeRef<Tracked>()), "first");
    coll->Add(Variant(MakeRef<Tracked>()));
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_EQ(TypeName(coll->Item("FIRST")), "Object");
    coll->Remove(1);
    EXPECT_EQ(Tracked::live, 1);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(CollectionEnumerationTest, ForEachWalksASnapshotOfTheItemsAcrossTheBoundary) {
  auto coll = MakeRef<Collection>();
  coll->Add("one", "A");
  coll->Add(2);
  coll->Add(Variant::Null());
  // Through the C boundary and back in as a foreign object: the walk uses
  // only late-bound calls.
  cv_object* raw = Export(coll);
  struct Release {
    cv_object* o;
    ~Release() { o->vtbl->release(o); }
  } release{raw};
  Variant foreign(Import(raw));

  std::vector<Variant> seen;
  ForEachItem(foreign, [&](const Variant& item) {
    seen.push_back(item);
    // Changing the collection during the walk changes nothing in the walk.
    if (seen.size() == 1) coll->Add("late");
  });
  EXPECT_EQ(seen, (std::vector<Variant>{"one", 2, Variant::Null()}));

  // The enumerator answers False at the end and leaves its argument alone.
  Variant e = Invoke(foreign, kNewEnumMember, CallKind::PropertyGet, {});
  Variant item = "untouched";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Call(e, "Next", item).ToBool());
  EXPECT_FALSE(Invoke(e, "Next", CallKind::Method, Args(&item, 1)).ToBool());
  EXPECT_EQ(item, Variant("untouched"));

  EXPECT_EQ(ErrorNumberOf([] { ForEachItem(Variant(3), [](const Variant&) {}); }), err::kObjectRequired);
  EXPECT_EQ(ErrorNumberOf([] { ForEachItem(Variant(Ref<Object>()), [](const Variant&) {}); }), err::kObjectNotSet);
  auto plain = MakeRef<FunctionObject>();
  EXPECT_EQ(ErrorNumberOf([&] { ForEachItem(Variant(plain), [](const Variant&) {}); }), err::kMemberNotSupported);
}

}  // namespace
}  // namespace corvane::automation
