// "Scripting.Dictionary", late-bound as scripts use it.
#include "platform/dictionary.h"

#include <gtest/gtest.h>

#include "automation/bridge.h"
#include "automation/enumeration.h"
#include "platform/create_object.h"
#include "platform_test_util.h"

namespace corvane::platform {
namespace {

using automation::Args;
using automation::Call;
using automation::CallKind;
using automation::Date;
using automation::Invoke;
using automation::MakeRef;
using automation::Put;
using automation::Variant;
using testing::ErrorNumberOf;
using testing::ErrorTextOf;
namespace err = automation::err;

std::vector<Variant> Elements(const Variant& array) { return array.AsArray().Elements(); }

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Call(d_, "Add", "a", "apple");
    Call(d_, "Add", 2, "two");
    Call(d_, "Add", "B", "banana");
  }
  Variant d_ = CreateObject("Scripting.Dictionary");
};

TEST_F(DictionaryTest, KeepsItemsInTheOrderAdded) {
  EXPECT_EQ(Call(d_, "Count"), Variant(3));
  EXPECT_EQ(Elements(Call(d_, "Keys")), (std::vector<Variant>{"a", 2, "B"}));
  EXPECT_EQ(Elements(Call(d_, "Items")), (std::vector<Variant>{"apple", "two", "banana"}));
  EXPECT_EQ(Call(d_, "Keys").AsArray().LBound(), 0);
  EXPECT_EQ(Call(d_, "Item", "a"), Variant("apple"));
  EXPECT_EQ(Call(d_, "", 2), Variant("two"));  // Item is the default member

  Call(d_, "Remove", "a");
  Call(d_, "Add", "a", "again");
  EXPECT_EQ(Elements(Call(d_, "Keys")), (std::vector<Variant>{2, "B", "a"}));
  Call(d_, "RemoveAll");
  EXPECT_EQ(Call(d_, "Count"), Variant(0));
  EXPECT_EQ(Call(d_, "Keys").AsArray().UBound(), -1);
}

// d(key) = value, Set d.Item(key) = object, and reading a key it lacks.
void PutItem(const Variant& d, const char* member, CallKind kind, Variant key, Variant value) {
  std::vector<Variant> args{std::move(key), std::move(value)};
  Invoke(d, member, kind, Args(args.data(), args.size()));
}

TEST_F(DictionaryTest, ItemLetSetAndReadingAMissingKey) {
  PutItem(d_, "", CallKind::PropertyPut, "a", "avocado");
  PutItem(d_, "Item", CallKind::PropertyPut, "c", "cherry");
  auto object = MakeRef<automation::FunctionObject>();
  PutItem(d_, "Item", CallKind::PropertyPutRef, 2, Variant(object));
  EXPECT_EQ(Call(d_, "", "a"), Variant("avocado"));
  EXPECT_EQ(Call(d_, "Item", 2), Variant(object));
  EXPECT_EQ(Elements(Call(d_, "Keys")), (std::vector<Variant>{"a", 2, "B", "c"}));

  // Reading a key it lacks adds the key with an Empty item, as the platform does.
  EXPECT_EQ(Call(d_, "Item", "ghost"), Variant());
  EXPECT_EQ(Call(d_, "Exists", "ghost"), Variant(true));
  EXPECT_EQ(Call(d_, "Count"), Variant(5));
  EXPECT_EQ(ErrorNumberOf([&] { Put(d_, "Item", "no key"); }), err::kWrongArgumentCount);
}

TEST_F(DictionaryTest, KeysByKindAndCompareMode) {
  EXPECT_EQ(Call(d_, "Exists", "a"), Variant(true));
  EXPECT_EQ(Call(d_, "Exists", "A"), Variant(false));  // binary compare by default
  EXPECT_EQ(Call(d_, "Exists", int16_t{2}), Variant(true));  // numbers by value
  EXPECT_EQ(Call(d_, "Exists", 2.0), Variant(true));
  EXPECT_EQ(Call(d_, "Exists", "2"), Variant(false));  // text is not a number
  EXPECT_EQ(Call(d_, "Exists", Variant()), Variant(false));

  Variant t = CreateObject("Scripting.Dictionary");
  EXPECT_EQ(Call(t, "CompareMode"), Variant(0));
  Put(t, "CompareMode", 1);
  Call(t, "Add", "Key", 1);
  EXPECT_EQ(Call(t, "Exists", "KEY"), Variant(true));
  EXPECT_EQ(ErrorNumberOf([&] { Call(t, "Add", "kEY", 2); }), kKeyExists);
  EXPECT_EQ(Elements(Call(t, "Keys")), (std::vector<Variant>{"Key"}));  // as first written
  // The mode is fixed once the dictionary holds something.
  EXPECT_EQ(ErrorNumberOf([&] { Put(t, "CompareMode", 0); }), err::kInvalidProcedureCall);
  EXPECT_EQ(ErrorNumberOf([&] { Put(CreateObject("Scripting.Dictionary"), "CompareMode", 3); }),
            err::kInvalidProcedureCall);

  Variant kinds = CreateObject("Scripting.Dictionary");
  auto object = MakeRef<automation::FunctionObject>();
  const Variant keys[] = {Variant(), Variant::Null(), Variant(true), Variant(Date{1}), Variant(1), Variant(""),
                          Variant(object)};
  for (const auto& k : keys) Call(kinds, "Add", k, "x");
  EXPECT_EQ(Call(kinds, "Count"), Variant(7));
  EXPECT_EQ(Call(kinds, "Exists", Variant(object)), Variant(true));
  EXPECT_EQ(Call(kinds, "Exists", Variant(MakeRef<automation::FunctionObject>())), Variant(false));
  EXPECT_EQ(ErrorNumberOf([&] { Call(kinds, "Add", 1.0, "y"); }), kKeyExists);
  EXPECT_EQ(ErrorNumberOf([&] { Call(kinds, "Add", automation::Array::Of({1}), "y"); }), err::kTypeMismatch);
}

void Rename(const Variant& d, Variant key, Variant new_key) {
  PutItem(d, "Key", CallKind::PropertyPut, std::move(key), std::move(new_key));
}

TEST_F(DictionaryTest, RenamesKeysInPlace) {
  Rename(d_, "a", "z");
  EXPECT_EQ(Elements(Call(d_, "Keys")), (std::vector<Variant>{"z", 2, "B"}));
  EXPECT_EQ(Call(d_, "Item", "z"), Variant("apple"));
  EXPECT_EQ(Call(d_, "Exists", "a"), Variant(false));
  Rename(d_, "z", "z");
  EXPECT_EQ(ErrorNumberOf([&] { Rename(d_, "missing", "q"); }), kElementNotFound);
  EXPECT_EQ(ErrorNumberOf([&] { Rename(d_, "z", "B"); }), kKeyExists);
  EXPECT_EQ(ErrorNumberOf([&] { Rename(d_, "z", 2.0); }), kKeyExists);
  EXPECT_EQ(Elements(Call(d_, "Keys")), (std::vector<Variant>{"z", 2, "B"}));
  EXPECT_EQ(Call(d_, "Count"), Variant(3));

  // With text compare a key may take other capitals.
  Variant t = CreateObject("Scripting.Dictionary");
  Put(t, "CompareMode", 1);
  Call(t, "Add", "Key", 1);
  Rename(t, "KEY", "kEy");
  EXPECT_EQ(Elements(Call(t, "Keys")), (std::vector<Variant>{"kEy"}));
}

TEST_F(DictionaryTest, ErrorsWhereThePlatformRaisesThem) {
  EXPECT_EQ(ErrorNumberOf([&] { Call(d_, "Add", "a", "again"); }), kKeyExists);
  EXPECT_EQ(ErrorTextOf([&] { Call(d_, "Add", "a", "again"); }),
            "This key is already associated with an element of this collection");
  EXPECT_EQ(ErrorNumberOf([&] { Call(d_, "Remove", "zz"); }), kElementNotFound);
  EXPECT_EQ(ErrorTextOf([&] { Call(d_, "Remove", "zz"); }), "Element not found");
  EXPECT_EQ(ErrorNumberOf([&] { Call(d_, "Add", "only key"); }), err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] { Call(d_, "Sort"); }), err::kMemberNotSupported);
  EXPECT_EQ(Call(d_, "Count"), Variant(3));
}

TEST_F(DictionaryTest, ForEachWalksTheKeysAcrossTheBoundary) {
  cv_object* raw = automation::Export(d_.AsObject());
  Variant foreign(automation::Import(raw));
  raw->vtbl->release(raw);
  std::vector<Variant> keys;
  automation::ForEachItem(foreign, [&](const Variant& key) { keys.push_back(key); });
  EXPECT_EQ(keys, (std::vector<Variant>{"a", 2, "B"}));
}

// For Each sees the keys as they are at each step: one added during the walk
// comes in turn, one removed before its turn is left out, also when removals
// close the gaps the dictionary keeps (more gaps than keys).
TEST_F(DictionaryTest, ForEachWalksTheKeysAsTheyAreAtEachStep) {
  std::vector<Variant> keys;
  automation::ForEachItem(d_, [&](const Variant& key) {
    keys.push_back(key);
    if (key == Variant("a")) {
      Call(d_, "Remove", 2);
      Call(d_, "Add", "late", 1);
    }
  });
  EXPECT_EQ(keys, (std::vector<Variant>{"a", "B", "late"}));

  Variant big = CreateObject("Scripting.Dictionary");
  for (int32_t i = 0; i < 200; ++i) Call(big, "Add", i, i * 2);
  keys.clear();
  automation::ForEachItem(big, [&](const Variant& key) {
    keys.push_back(key);
    if (key == Variant(int32_t{10}))
      for (int32_t i = 11; i < 190; ++i) Call(big, "Remove", i);
  });
  std::vector<Variant> expected;
  for (int32_t i = 0; i <= 10; ++i) expected.emplace_back(i);
  for (int32_t i = 190; i < 200; ++i) expected.emplace_back(i);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(Call(big, "Item", 195), Variant(int32_t{390}));
  EXPECT_EQ(Call(big, "Count"), Variant(21));
}

// Keys and items of every kind come back as they went in, short and long
// text alike; numbers of any kind are one key, text keys ignore case in
// text mode.
TEST(DictionaryKeysTest, EveryKindOfValueComesBackAsItWentIn) {
  Variant d = CreateObject("Scripting.Dictionary");
  Variant object = CreateObject("Scripting.Dictionary");
  std::string long_text(40, 'x');
  std::vector<Variant> values{Variant(),         Variant::Null(),          true,
                              Variant(uint8_t{7}), Variant(int16_t{-3}),   Variant(int32_t{70000}),
                              Variant(1.5f),     Variant(2.25),            Variant(Date{45000.5}),
                              Variant(automation::Currency{12345}),        "short",
                              long_text,         object};
  for (size_t i = 0; i < values.size(); ++i) Call(d, "Add", values[i], values[values.size() - 1 - i]);
  EXPECT_EQ(Elements(Call(d, "Keys")), values);
  std::vector<Variant> reversed(values.rbegin(), values.rend());
  EXPECT_EQ(Elements(Call(d, "Items")), reversed);
  EXPECT_EQ(Call(d, "Exists", 2.25), Variant(true));
  EXPECT_EQ(Call(d, "Exists", Variant(int16_t{7})), Variant(true));  // the Byte 7's key
  EXPECT_EQ(Call(d, "Exists", Variant(Date{2.25})), Variant(false));  // a date is not a number
  EXPECT_EQ(Call(d, "Exists", "SHORT"), Variant(false));

  Variant text = CreateObject("Scripting.Dictionary");
  Put(text, "CompareMode", 1);
  Call(text, "Add", "Key", 1);
  Call(text, "Add", std::string(20, 'Q'), 2);
  EXPECT_EQ(Call(text, "Item", "KEY"), Variant(1));
  EXPECT_EQ(Call(text, "Item", std::string(20, 'q')), Variant(2));
  EXPECT_EQ(ErrorNumberOf([&] { Call(text, "Add", "kEY", 3); }), kKeyExists);
}


// Past 196,608 keys the index is a table of 4 MiB in a mapping of its own;
// it grows, rehashes after removals, closes the gaps and is given back like
// the small one, with every key found where it was.
TEST(DictionaryKeysTest, ALargeIndexKeepsEveryKeyThroughGrowthAndRemoval) {
  constexpr int32_t kKeys = 200000;
  Dictionary d;
  size_t mapped_before = MappedIndexBytes();
  for (int32_t i = 0; i < kKeys; ++i) d.Add(i % 2 ? Variant("k" + std::to_string(i)) : Variant(i), Variant(i));
  EXPECT_EQ(MappedIndexBytes() - mapped_before, size_t{4} << 20);
  for (int32_t i = 0; i < kKeys; i += 997)
    EXPECT_EQ(d.Item(i % 2 ? Variant("k" + std::to_string(i)) : Variant(i)), Variant(i)) << i;
  EXPECT_FALSE(d.Exists("k0"));
  // Removing all but every third key closes the gaps and rebuilds the index.
  for (int32_t i = 0; i < kKeys; ++i)
    if (i % 3 != 0) d.Remove(i % 2 ? Variant("k" + std::to_string(i)) : Variant(i));
  EXPECT_EQ(d.Count(), (kKeys + 2) / 3);
  std::vector<Variant> keys = Elements(d.Keys());
  ASSERT_EQ(keys.size(), static_cast<size_t>(d.Count()));
  for (size_t n = 0; n < keys.size(); ++n) {
    int32_t i = static_cast<int32_t>(n) * 3;
    EXPECT_EQ(keys[n], i % 2 ? Variant("k" + std::to_string(i)) : Variant(i)) << n;
  }
  EXPECT_EQ(d.Item("k3"), Variant(3));
  EXPECT_FALSE(d.Exists(4));
  d.RemoveAll();
  EXPECT_EQ(MappedIndexBytes(), mapped_before);
  d.Add("again", 1);
  EXPECT_EQ(d.Item("again"), Variant(1));
}

}  // namespace
}  // namespace corvane::platform
