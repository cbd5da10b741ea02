#include "util/fast_string.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/variant.h"

namespace corvane::util {
namespace {

using automation::Date;
using automation::Variant;

// Piece i as distinct text, long enough to live outside the string's inline
// buffer every so often, so moves of the slot storage are exercised.
std::string PieceText(size_t i) {
  std::string s = "<" + std::to_string(i) + ">";
  if (i % 7 == 0) s += std::string(40, static_cast<char>('a' + i % 26));
  return s;
}

void ExpectInitial(const FastString& b) {
  EXPECT_EQ(b.Value(), "");
  EXPECT_EQ(b.SlotCount(), 101u);
  EXPECT_EQ(b.UpperBound(), 100u);
  EXPECT_EQ(b.NextIndex(), 1u);
  EXPECT_EQ(b.GrowBy(), 100u);
  EXPECT_EQ(b.Length(), 0u);
  for (size_t i = 0; i < b.SlotCount(); ++i) EXPECT_EQ(b.Slot(i), "") << "slot " << i;
}

TEST(FastString, NewBuilderIsEmptyWith101Slots) {
  FastString b;
  ExpectInitial(b);
}

TEST(FastString, ResetReturnsToInitialStateAndShrinks) {
  FastString b;
  for (size_t i = 0; i < 250; ++i) b.Add(PieceText(i));
  ASSERT_EQ(b.SlotCount(), 301u);
  b.Reset();
  ExpectInitial(b);
  // The next piece goes to slot 1 again, and nothing of the old text remains.
  b.Add("again");
  EXPECT_EQ(b.Slot(1), "again");
  EXPECT_EQ(b.Value(), "again");
  EXPECT_EQ(b.NextIndex(), 2u);
}

TEST(FastString, ResetKeepsTheStorageForTheNextPage) {
  FastString b;
  for (size_t i = 0; i < 5000; ++i) b.Add(PieceText(i));
  const char* storage = b.View().data();
  b.Reset();
  ExpectInitial(b);
  b.Add("next page");
  EXPECT_EQ(b.View().data(), storage);
  EXPECT_EQ(b.Value(), "next page");
}

TEST(FastString, AddWithWritesOnePieceInPlace) {
  FastString b;
  b.Add("<a>");
  b.AddWith([](std::string& text) {
    const size_t at = text.size();
    text.append("xy");
    text.append(text, at, 2);  // may copy from its own piece
  });
  b.Add("<b>");
  EXPECT_EQ(b.Value(), "<a>xyxy<b>");
  EXPECT_EQ(b.Slot(2), "xyxy");
  EXPECT_EQ(b.NextIndex(), 4u);
}

TEST(FastString, AddWithThatThrowsLeavesTheBuilderAsItWas) {
  FastString b;
  for (size_t i = 1; i <= 100; ++i) b.Add(PieceText(i));
  const std::string before = b.Value();
  EXPECT_THROW(b.AddWith([](std::string& text) {
    text.append("half a piece");
    throw automation::Error(automation::err::kSubscriptOutOfRange);
  }),
               automation::Error);
  EXPECT_EQ(b.Value(), before);
  EXPECT_EQ(b.NextIndex(), 101u);
  EXPECT_EQ(b.SlotCount(), 101u);
  b.Add("next");
  EXPECT_EQ(b.SlotCount(), 201u);
  EXPECT_EQ(b.Slot(101), "next");
}

// Pieces that refer to kept text: the value, each slot and the copy out
// read it where it lies, between copied pieces in their order; the builder
// holds the text until Reset, even after its owner let it go.
TEST(FastString, AddPieceRefersToKeptTextUntilReset) {
  auto kept = std::make_shared<const std::string>("<kept text, long enough to be on the heap>");
  std::weak_ptr<const std::string> watch = kept;
  const std::string_view text = *kept;
  FastString b;
  b.Add("<a>");
  b.AddPiece(kept, [&](FastString::Piece& out) {
    out.Refer(text.substr(0, 5));
    out.Copy("12");
    out.Refer(text.substr(5));
    out.Refer("");
  });
  b.AddWith([](std::string& out) { out += "<w>"; });
  b.AddPiece(kept, [&](FastString::Piece& out) { out.Refer(text.substr(1, 4)); });
  kept.reset();
  const std::string whole = "<a><kept12 text, long enough to be on the heap><w>kept";
  ASSERT_EQ(b.Length(), whole.size());
  std::string copied(b.Length(), '\0');
  b.CopyTo(copied.data());
  EXPECT_EQ(copied, whole);
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(b.Value(), whole);
  EXPECT_EQ(b.Slot(2), "<kept12 text, long enough to be on the heap>");
  EXPECT_EQ(b.Slot(4), "kept");
  b.Add("<b>");
  copied.assign(b.Length(), '\0');
  b.CopyTo(copied.data());
  EXPECT_EQ(copied, whole + "<b>");
  b.Reset();
  EXPECT_TRUE(watch.expired());
  ExpectInitial(b);
}

TEST(FastString, AddPieceThatThrowsLeavesTheBuilderAsItWas) {
  auto kept = std::make_shared<const std::string>("kept");
  std::weak_ptr<const std::string> watch = kept;
  FastString b;
  b.Add("<a>");
  EXPECT_THROW(b.AddPiece(kept, [&](FastString::Piece& out) {
    out.Copy("copied");
    out.Refer(*kept);
    throw automation::Error(automation::err::kSubscriptOutOfRange);
  }),
               automation::Error);
  kept.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(b.Length(), 3u);
  EXPECT_EQ(b.Value(), "<a>");
  EXPECT_EQ(b.NextIndex(), 2u);
}

struct GrowthCase {
  size_t pieces;
  size_t slots;
};
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << "pieces=" << c.pieces; }

class FastStringGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(FastStringGrowth, SlotCountGrowsBy100AndKeepsEveryPieceInOrder) {
  const GrowthCase c = GetParam();
  FastString b;
  std::string expected;
  for (size_t i = 1; i <= c.pieces; ++i) {
    b.Add(PieceText(i));
    expected += PieceText(i);
    // The upper bound is always 100 + k * 100, and only as large as needed.
    ASSERT_EQ(b.UpperBound() % 100, 0u) << "after piece " << i;
    ASSERT_EQ(b.SlotCount(), std::max<size_t>(101, (i + 99) / 100 * 100 + 1)) << "after piece " << i;
  }
  EXPECT_EQ(b.SlotCount(), c.slots);
  EXPECT_EQ(b.NextIndex(), c.pieces + 1);
  EXPECT_EQ(b.Slot(0), "");
  for (size_t i = 1; i <= c.pieces; ++i) ASSERT_EQ(b.Slot(i), PieceText(i)) << "slot " << i;
  for (size_t i = c.pieces + 1; i < b.SlotCount(); ++i) ASSERT_EQ(b.Slot(i), "") << "slot " << i;
  EXPECT_EQ(b.Value(), expected);
  EXPECT_EQ(b.Length(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(PieceCounts, FastStringGrowth,
                         ::testing::ValuesIn(std::vector<GrowthCase>{
                             GrowthCase{0, 101}, GrowthCase{1, 101}, GrowthCase{99, 101},
                             GrowthCase{100, 101}, GrowthCase{101, 201},
                             GrowthCase{200, 201}, GrowthCase{201, 301},
                             GrowthCase{1000, 1001}, GrowthCase{1001, 1101}}),
                         [](const auto& test) { return "Pieces" + std::to_string(test.param.pieces); });

TEST(FastString, EmptyPieceUsesASlotButAddsNoText) {
  FastString b;
  b.Add("a");
  b.Add("");
  b.Add(std::string());
  b.Add(Variant());
  b.Add("b");
  EXPECT_EQ(b.Value(), "ab");
  EXPECT_EQ(b.NextIndex(), 6u);
  EXPECT_EQ(b.Slot(5), "b");
}

TEST(FastString, ValueBetweenAddsLeavesPiecesInPlace) {
  FastString b;
  b.Add("<html>");
  b.Add("<body>");
  EXPECT_EQ(b.Value(), "<html><body>");
  EXPECT_EQ(b.Value(), "<html><body>");
  EXPECT_EQ(b.NextIndex(), 3u);
  b.Add("text");
  EXPECT_EQ(b.Value(), "<html><body>text");
  EXPECT_EQ(b.Slot(1), "<html>");
}

TEST(FastString, EveryTextOverloadAppendsTheSameText) {
  FastString b;
  std::string lvalue = "two";
  std::string rvalue(50, 'x');  // outside the inline buffer: moved, not copied
  b.Add("one");
  b.Add(lvalue);
  b.Add(std::string_view("three-and-more").substr(0, 5));
  b.Add(std::move(rvalue));
  b.Add(Variant("five"));
  EXPECT_EQ(b.Value(), "onetwothree" + std::string(50, 'x') + "five");
  EXPECT_EQ(lvalue, "two");
  EXPECT_EQ(b.NextIndex(), 6u);
}

// A piece taken from the builder's own slots stays intact while the storage
// underneath moves.
TEST(FastString, PieceFromItsOwnSlotIsCopiedIntact) {
  FastString b;
  const std::string first(40, 'q');
  b.Add(first);
  for (int i = 0; i < 300; ++i) b.Add(b.Slot(1 + i % 3));
  EXPECT_EQ(b.NextIndex(), 302u);
  EXPECT_EQ(b.SlotCount(), 401u);
  std::string expected;
  for (int i = 0; i < 301; ++i) expected += first;
  EXPECT_EQ(b.Value(), expected);
}

struct VariantCase {
  const char* name;
  Variant value;
  std::string text;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class FastStringVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(FastStringVariant, StoredInTextForm) {
  const VariantCase& c = GetParam();
  FastString b;
  b.Add("[");
  b.Add(c.value);
  b.Add("]");
  EXPECT_EQ(b.Value(), "[" + c.text + "]");
  EXPECT_EQ(b.Slot(2), c.text);
  EXPECT_EQ(b.NextIndex(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FastStringVariant,
    ::testing::ValuesIn(std::vector<VariantCase>{
        VariantCase{"Double", Variant(2.5), "2.5"},
        VariantCase{"Integer", Variant(int16_t{7}), "7"},
        VariantCase{"NegativeLong", Variant(int32_t{-120000}), "-120000"},
        VariantCase{"Single", Variant(0.1f), "0.1"},
        VariantCase{"Boolean", Variant(true), "True"},
        VariantCase{"Date", Variant(Date{36526.5}), "1/1/2000 12:00:00 PM"},
        VariantCase{"Empty", Variant(), ""},
        VariantCase{"String", Variant(std::string("a b")), "a b"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FastString, NullAddsNothingAndRaisesInvalidUseOfNull) {
  FastString b;
  b.Add("kept");
  int32_t number = 0;
  try {
    b.Add(Variant::Null());
  } catch (const automation::Error& e) {
    number = e.number();
  }
  EXPECT_EQ(number, automation::err::kInvalidUseOfNull);
  EXPECT_EQ(b.NextIndex(), 2u);
  b.Add("next");
  EXPECT_EQ(b.Value(), "keptnext");
}

}  // namespace
}  // namespace corvane::util
