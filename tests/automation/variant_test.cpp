// Conversions of the automation variant, with the platform's rules.
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "automation/dispatch.h"
#include "support/case_names.h"
#include "test_util.h"

namespace corvane::automation {
namespace {

using testing::ErrorNumberOf;

// Also what ErrorNumberOf gives for a call that raises nothing; the subscript table compares
// against it directly.
constexpr int32_t kOk = 0;

// The parameter types pick the stored type: a bare 1 would become a Long and a bare 2.5 a Double,
// so Integer and Single rows need these helpers.
Variant Int(int16_t i) { return Variant(i); }
Variant Lng(int32_t i) { return Variant(i); }
Variant Sng(float f) { return Variant(f); }

// An object whose default member returns `value`.
Variant WithDefault(Variant value) {
  // The name must be built here, before the next line moves value away.
  auto o = MakeRef<FunctionObject>("Holder of " + ::testing::PrintToString(value));
  o->Value("", std::move(value));
  return Variant(o);
}

// ---- text of a value (CStr) ----

struct TextCase {
  Variant in;
  // Ignored in rows that expect an error.
  const char* text;  // expected text when error == 0
  int32_t error;
  // gtest finds this by argument-dependent lookup and shows the input for a failing row; without
  // it the struct would be dumped as raw bytes.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.in; }
};

// Empty fixture that ties the test body to its rows. Four instantiations feed it, the last one
// further down with Byte, Currency and Error, so a change to ToString has to satisfy them all.
class ToStringTest : public ::testing::TestWithParam<TextCase> {};

// Each row takes one branch: either the error number must match, or the text. An error raised in a
// row marked kOk escapes the body and fails the test.
TEST_P(ToStringTest, WritesThePlatformText) {
  const auto& c = GetParam();
  if (c.error != kOk) {
    EXPECT_EQ(ErrorNumberOf([&] { (void)c.in.ToString(); }), c.error);
  } else {
    EXPECT_EQ(c.in.ToString(), c.text);
  }
}

// The digit limit decides both rounding and form. 0.1 + 0.2 is slightly more than 0.3 in binary,
// and 15 digits round the excess away. 1e14 has 15 digits and stays plain, while 1e15 has 16 and
// gets an exponent, padded to at least two digits as in 1E-05. For Single, 16777216 has eight
// digits, one too many, so it becomes 1.677722E+07. Negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ToStringTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        // Integer and Long: plain decimal, full range.
        TextCase{Int(0), "0", kOk}, TextCase{Int(-32768), "-32768", kOk}, TextCase{Int(32767), "32767", kOk},
        TextCase{Lng(-2147483647 - 1), "-2147483648", kOk}, TextCase{Lng(2147483647), "2147483647", kOk},
        // Double: up to 15 significant digits, exponent form beyond.
        TextCase{2.5, "2.5", kOk}, TextCase{-2.5, "-2.5", kOk}, TextCase{100.0, "100", kOk},
        TextCase{0.1 + 0.2, "0.3", kOk}, TextCase{1.0 / 3, "0.333333333333333", kOk},
        TextCase{2.0 / 3, "0.666666666666667", kOk},
        TextCase{123456789012345.0, "123456789012345", kOk}, TextCase{1e14, "100000000000000", kOk},
        TextCase{1e15, "1E+15", kOk}, TextCase{1234567890123456.0, "1.23456789012346E+15", kOk},
        TextCase{-1e15, "-1E+15", kOk}, TextCase{1e100, "1E+100", kOk}, TextCase{0.0001, "0.0001", kOk},
        TextCase{0.00001, "1E-05", kOk}, TextCase{1.5e-10, "1.5E-10", kOk}, TextCase{1e-300, "1E-300", kOk},
        TextCase{-0.0, "0", kOk},
        // Single: 7 significant digits.
        TextCase{Sng(2.5f), "2.5", kOk}, TextCase{Sng(0.1f), "0.1", kOk},
        TextCase{Sng(1.0f / 3), "0.3333333", kOk}, TextCase{Sng(1234567.0f), "1234567", kOk},
        TextCase{Sng(16777216.0f), "1.677722E+07", kOk}, TextCase{Sng(0.00001f), "1E-05", kOk}}));

// Empty has a text but Null raises an error. An object is replaced by the value of its default
// member, repeatedly if that is an object too, as the nested WithDefault row shows. An object
// variable that holds nothing and an object without a default member fail with different numbers.
INSTANTIATE_TEST_SUITE_P(
    OtherTypes, ToStringTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        TextCase{Variant(), "", kOk}, TextCase{true, "True", kOk}, TextCase{false, "False", kOk},
        TextCase{"", "", kOk}, TextCase{" a b ", " a b ", kOk},
        TextCase{Variant::Null(), "", err::kInvalidUseOfNull},
        TextCase{Variant(Array::Of({1, 2})), "", err::kTypeMismatch},
        TextCase{WithDefault(Variant(2.5)), "2.5", kOk},
        TextCase{WithDefault(WithDefault(true)), "True", kOk},
        TextCase{Variant(Ref<Object>()), "", err::kObjectNotSet},
        TextCase{Variant(MakeRef<FunctionObject>()), "", err::kMemberNotSupported}}));

// The whole part counts days from 12/30/1899 and the fraction is the time of day: .75 is 6 PM. A
// zero time is left out, and day 0 shows the time alone. Below zero the fraction still runs
// forward within its day, so -1.5 is noon of day -1, not noon of day -2. NaN needs care in the
// range check, because comparing it with either limit yields false.
INSTANTIATE_TEST_SUITE_P(
    Dates, ToStringTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        TextCase{Date{36526}, "1/1/2000", kOk}, TextCase{Date{36526.5}, "1/1/2000 12:00:00 PM", kOk},
        TextCase{Date{45000.75}, "3/15/2023 6:00:00 PM", kOk},
        TextCase{Date{0}, "12:00:00 AM", kOk}, TextCase{Date{0.0625}, "1:30:00 AM", kOk},
        TextCase{Date{2}, "1/1/1900", kOk}, TextCase{Date{60}, "2/28/1900", kOk},
        TextCase{Date{61}, "3/1/1900", kOk}, TextCase{Date{-1}, "12/29/1899", kOk},
        TextCase{Date{-1.5}, "12/29/1899 12:00:00 PM", kOk},
        TextCase{Date{2958465}, "12/31/9999", kOk},
        TextCase{Date{2958465.99999}, "12/31/9999 11:59:59 PM", kOk},
        TextCase{Date{-657434}, "1/1/100", kOk},
        // Found by fuzzing: serials beyond the date range once
        // overflowed the day count.
        TextCase{Date{2958466}, "", err::kOverflow}, TextCase{Date{-657435}, "", err::kOverflow},
        TextCase{Date{1e300}, "", err::kOverflow},
        TextCase{Date{std::numeric_limits<double>::infinity()}, "", err::kOverflow},
        TextCase{Date{std::numeric_limits<double>::quiet_NaN()}, "", err::kOverflow}}));

// Text round-trips through the number reader for every Double it writes.
TEST(ToStringTest, DoubleTextReadsBackToTheSameFifteenDigits) {
  // The values mix signs, plain and exponent forms, and magnitudes near both ends of what a Double
  // can hold.
  const double values[] = {2.5, -1234.5678, 1e15, 1e-5, 6.02214076e23, 4.9406564584124654e-300, 98765.4321};
  for (double d : values) {
    auto back = ParseNumber(Variant(d).ToString());
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << d;
    // Rounding to 15 digits shifts a value by at most 5e-15 of its size, so 1e-14 leaves a little
    // room. fabs keeps the tolerance positive for -1234.5678.
    EXPECT_NEAR(*back, d, std::fabs(d) * 1e-14) << d;
  }
}

// ---- Boolean (CBool) ----

struct BoolCase {
  Variant in;
  // Not looked at when error is set; such rows carry false as a filler.
  bool value;
  int32_t error;
  friend void PrintTo(const BoolCase& c, std::ostream* os) { *os << c.in; }
};

// Fixture for two tables, one of texts and one of the other types.
class ToBoolTest : public ::testing::TestWithParam<BoolCase> {};

TEST_P(ToBoolTest, FollowsThePlatform) {
  const auto& c = GetParam();
  if (c.error != kOk) {
    EXPECT_EQ(ErrorNumberOf([&] { (void)c.in.ToBool(); }), c.error);
  } else {
    EXPECT_EQ(c.in.ToBool(), c.value);
  }
}

// Two readings are accepted: the whole word True or False in any letter case, or a number, which
// is true unless zero. "Truex" matches neither, and "1e" fails because its exponent has no digits.
// Hex and blanks around the number work as they do for the number reader.
INSTANTIATE_TEST_SUITE_P(
    Text, ToBoolTest,
    ::testing::ValuesIn(std::vector<BoolCase>{
        BoolCase{"True", true, kOk}, BoolCase{"TRUE", true, kOk}, BoolCase{"tRuE", true, kOk},
        BoolCase{"False", false, kOk}, BoolCase{"false", false, kOk}, BoolCase{"FALSE", false, kOk},
        BoolCase{"1", true, kOk}, BoolCase{"-1", true, kOk}, BoolCase{"0", false, kOk},
        BoolCase{"0.0", false, kOk}, BoolCase{"2.5", true, kOk}, BoolCase{" 7 ", true, kOk},
        BoolCase{"&H0", false, kOk}, BoolCase{"1e3", true, kOk},
        BoolCase{"abc", false, err::kTypeMismatch}, BoolCase{"", false, err::kTypeMismatch},
        BoolCase{"yes", false, err::kTypeMismatch}, BoolCase{"Truex", false, err::kTypeMismatch},
        BoolCase{"1e", false, err::kTypeMismatch}}));

// The value is compared with zero without rounding first: 0.1 and -0.5 are true, though both would
// round to 0 as an Integer. A default member's text follows the text rules, so an object holding
// "false" is false.
INSTANTIATE_TEST_SUITE_P(
    OtherTypes, ToBoolTest,
    ::testing::ValuesIn(std::vector<BoolCase>{
        BoolCase{Variant(), false, kOk}, BoolCase{Variant::Null(), false, err::kInvalidUseOfNull},
        BoolCase{Int(0), false, kOk}, BoolCase{Int(-1), true, kOk}, BoolCase{Lng(2), true, kOk},
        BoolCase{0.0, false, kOk}, BoolCase{0.1, true, kOk}, BoolCase{Sng(-0.5f), true, kOk},
        BoolCase{Variant(Array()), false, err::kTypeMismatch},
        BoolCase{WithDefault("false"), false, kOk},
        BoolCase{Variant(Ref<Object>()), false, err::kObjectNotSet}}));

// ---- Integer (CInt) and Long (CLng) ----

struct IntCase {
  Variant in;
  // Wide enough for both Integer and Long results, since the two suites below share this row type.
  int32_t value;
  int32_t error;
  friend void PrintTo(const IntCase& c, std::ostream* os) { *os << c.in; }
};

// Separate from ToLongTest although the rows look alike: the same input can overflow here and fit
// there, such as 32767.5.
class ToIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ToIntegerTest, RoundsHalfToEvenWithinSixteenBits) {
  const auto& c = GetParam();
  if (c.error != kOk) {
    EXPECT_EQ(ErrorNumberOf([&] { (void)c.in.ToInteger(); }), c.error);
  } else {
    EXPECT_EQ(c.in.ToInteger(), c.value);
  }
}

// Rounding comes before the range check, and ties go to the even neighbour. So 32766.5 gives
// 32766, 32767.5 becomes 32768 and overflows, and -32768.5 becomes -32768 and still fits. "&HFFFF"
// is a 16-bit pattern and reads as -1, but "&H10000" is 65536 and overflows. True counts as -1,
// and a Date converts through its day number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToIntegerTest,
    ::testing::ValuesIn(std::vector<IntCase>{
        IntCase{"2.5", 2, kOk}, IntCase{"3.5", 4, kOk}, IntCase{-2.5, -2, kOk}, IntCase{-3.5, -4, kOk},
        IntCase{0.5, 0, kOk}, IntCase{1.5, 2, kOk}, IntCase{2.4999, 2, kOk}, IntCase{2.5001, 3, kOk},
        IntCase{Sng(1.5f), 2, kOk}, IntCase{" 7 ", 7, kOk}, IntCase{"1e3", 1000, kOk},
        IntCase{"&HFFFF", -1, kOk}, IntCase{"&H7FFF", 32767, kOk},
        IntCase{32767.0, 32767, kOk}, IntCase{32766.5, 32766, kOk},
        IntCase{32767.5, 0, err::kOverflow}, IntCase{-32768.5, -32768, kOk},
        IntCase{-32769.0, 0, err::kOverflow}, IntCase{Lng(40000), 0, err::kOverflow},
        IntCase{"32768", 0, err::kOverflow}, IntCase{"&H10000", 0, err::kOverflow},
        IntCase{1e300, 0, err::kOverflow},
        IntCase{std::numeric_limits<double>::quiet_NaN(), 0, err::kOverflow},
        IntCase{"abc", 0, err::kTypeMismatch}, IntCase{"", 0, err::kTypeMismatch},
        IntCase{"2,5", 0, err::kTypeMismatch}, IntCase{Variant(), 0, kOk},
        IntCase{true, -1, kOk}, IntCase{false, 0, kOk},
        IntCase{Variant::Null(), 0, err::kInvalidUseOfNull}, IntCase{Date{2.5}, 2, kOk},
        IntCase{WithDefault("12"), 12, kOk}}));

// Uses the same rows type as ToIntegerTest; the prefix Cases can be repeated because the suite
// name differs.
class ToLongTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ToLongTest, RoundsHalfToEvenWithinThirtyTwoBits) {
  const auto& c = GetParam();
  if (c.error != kOk) {
    EXPECT_EQ(ErrorNumberOf([&] { (void)c.in.ToLong(); }), c.error);
  } else {
    EXPECT_EQ(c.in.ToLong(), c.value);
  }
}

// The order of rounding and range check shows at both ends again: 2147483647.5 ties up to
// 2147483648 and overflows, while -2147483648.5 ties to -2147483648 and fits. The lowest Long is
// written as -2147483647 - 1 because 2147483648 does not fit an int literal. "&H10000", too large
// for an Integer, is a plain 65536 here.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToLongTest,
    ::testing::ValuesIn(std::vector<IntCase>{
        IntCase{"2.5", 2, kOk}, IntCase{"3.5", 4, kOk}, IntCase{-2.5, -2, kOk}, IntCase{"0.5", 0, kOk},
        IntCase{"-1.5", -2, kOk}, IntCase{Int(-5), -5, kOk}, IntCase{32767.5, 32768, kOk},
        IntCase{2147483647.0, 2147483647, kOk}, IntCase{2147483646.5, 2147483646, kOk},
        IntCase{2147483647.5, 0, err::kOverflow}, IntCase{2147483648.0, 0, err::kOverflow},
        IntCase{"2147483648", 0, err::kOverflow}, IntCase{-2147483648.0, -2147483647 - 1, kOk},
        IntCase{-2147483648.5, -2147483647 - 1, kOk}, IntCase{-2147483649.0, 0, err::kOverflow},
        IntCase{"&HFFFFFFFF", -1, kOk}, IntCase{"&H10000", 65536, kOk}, IntCase{"&O17", 15, kOk},
        IntCase{"x", 0, err::kTypeMismatch}, IntCase{Variant(), 0, kOk}, IntCase{true, -1, kOk},
        IntCase{Variant::Null(), 0, err::kInvalidUseOfNull},
        IntCase{Variant(Array::Of({1})), 0, err::kTypeMismatch}}));

// ---- Double and Single ----

TEST(ToDoubleTest, ReadsNumericTextAndRejectsTheRest) {
  // D works as an exponent letter like E, so "1D2" is 100, and digits may be missing on one side
  // of the point. "1e400" is beyond the Double range, yet it is reported as a type mismatch and
  // not as an overflow: the text does not count as a number at all. A Date gives its serial,
  // fraction included.
  struct {
    Variant in;
    double value;
    int32_t error;
  } cases[] = {{"1e3", 1000, kOk},       {" -2.25 ", -2.25, kOk}, {"+.5", 0.5, kOk},  {"5.", 5, kOk},
               {"1D2", 100, kOk},        {"&H10", 16, kOk},       {true, -1, kOk},    {Variant(), 0, kOk},
               {Date{1.25}, 1.25, kOk},  {"1.2.3", 0, err::kTypeMismatch},             {"1 2", 0, err::kTypeMismatch},
               {"1e400", 0, err::kTypeMismatch}, {Variant::Null(), 0, err::kInvalidUseOfNull}};
  for (const auto& c : cases) {
    // These rows run in one test body, so the trace is what tells which input failed.
    SCOPED_TRACE(::testing::PrintToString(c.in));
    if (c.error != kOk) {
      EXPECT_EQ(ErrorNumberOf([&] { (void)c.in.ToDouble(); }), c.error);
    } else {
      // Allows a few units in the last place instead of exact equality.
      EXPECT_DOUBLE_EQ(c.in.ToDouble(), c.value);
    }
  }
}

// The largest Single is about 3.4E+38, so 1e38 fits and 1e39 does not. The negative rows make sure
// the limit is applied to the magnitude, and the text rows that a String meets the same limit as a
// Double.
TEST(ToSingleTest, OverflowsBeyondTheSingleRange) {
  EXPECT_FLOAT_EQ(Variant(2.5).ToSingle(), 2.5f);
  EXPECT_FLOAT_EQ(Variant("-1e38").ToSingle(), -1e38f);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(1e39).ToSingle(); }), err::kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant("-1e39").ToSingle(); }), err::kOverflow);
}

// ---- IsNumeric and the number reader ----

struct NumericCase {
  Variant in;
  bool numeric;
  // Prints the input only; the expected answer shows up in the failed comparison.
  friend void PrintTo(const NumericCase& c, std::ostream* os) { *os << c.in; }
};

class IsNumericTest : public ::testing::TestWithParam<NumericCase> {};

// IsNumeric answers without raising: Null, an unset object and an object with no default member
// give false here, although converting them is an error.
TEST_P(IsNumericTest, AcceptsWhatThePlatformAccepts) {
  EXPECT_EQ(IsNumeric(GetParam().in), GetParam().numeric);
}

// Being convertible is not enough: a Date converts to a Double but is not numeric, while Empty is.
// A number needs at least one digit, and an exponent needs digits of its own, so ".", "1e+" and
// "e3" fail. "&H1FFFFFFFF" fails because it takes 33 bits, and "&O8" because 8 is no octal digit.
// Objects are judged by their default member's value.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsNumericTest,
    ::testing::ValuesIn(std::vector<NumericCase>{
        NumericCase{"2.5", true}, NumericCase{" 7 ", true}, NumericCase{"\t7", true},
        NumericCase{"-7", true}, NumericCase{"+7", true}, NumericCase{"-.5", true},
        NumericCase{"5.", true}, NumericCase{"1e3", true}, NumericCase{"1E-3", true},
        NumericCase{"1e+3", true}, NumericCase{"&H10", true}, NumericCase{"&hff", true},
        NumericCase{"&O17", true}, NumericCase{"abc", false}, NumericCase{"", false},
        NumericCase{"   ", false}, NumericCase{"1e", false}, NumericCase{"1e+", false},
        NumericCase{".", false}, NumericCase{"-", false}, NumericCase{"+", false},
        NumericCase{"1.2.3", false}, NumericCase{"1 2", false}, NumericCase{"&H", false},
        NumericCase{"&HG", false}, NumericCase{"&O8", false}, NumericCase{"&H1FFFFFFFF", false},
        NumericCase{"12abc", false}, NumericCase{"e3", false}, NumericCase{Variant(), true},
        NumericCase{true, true}, NumericCase{Int(3), true}, NumericCase{Lng(3), true},
        NumericCase{2.5, true}, NumericCase{Sng(2.5f), true}, NumericCase{Variant::Null(), false},
        NumericCase{Date{1}, false}, NumericCase{Variant(Array::Of({1})), false},
        NumericCase{WithDefault("42"), true}, NumericCase{WithDefault("x"), false},
        NumericCase{Variant(Ref<Object>()), false},
        NumericCase{Variant(MakeRef<FunctionObject>()), false}}));

// The size of the number picks the width of the sign. Up to 16 bits it is read as a 16-bit
// pattern, so "&H8000" is -32768 and "&o177777", which is 65535, is -1. Above that it is a 32-bit
// pattern: "&H10000" stays 65536 and "&HFFFFFFFF" is -1. "&HFF" has its top 16-bit digit clear and
// stays 255.
TEST(ParseNumberTest, ReadsHexAndOctalAsSignedPatterns) {
  struct {
    const char* text;
    double value;
  } cases[] = {{"&H10", 16},        {"&hFF", 255},     {"&HFFFF", -1},          {"&H8000", -32768},
               {"&H10000", 65536},  {"&HFFFFFFFF", -1}, {"&H80000000", -2147483648.0},
               {"&O777", 511},      {"&o177777", -1},  {" &H10 ", 16}};
  for (const auto& c : cases) {
    auto n = ParseNumber(c.text);
    // Stops before the optional is read; EXPECT would go on and dereference an empty one.
    ASSERT_TRUE(n.has_value()) << c.text;
    // Exact comparison is fine, since a Double holds each 32-bit integer exactly.
    EXPECT_EQ(*n, c.value) << c.text;
  }
}

// ---- identity, equality, object conversion ----

TEST(VariantTest, TypesAndExactEquality) {
  // The argument's C++ type alone selects the stored type, so adding or changing a constructor can
  // silently redirect one of these calls.
  EXPECT_EQ(Variant().type(), VarType::Empty);
  EXPECT_EQ(Variant::Null().type(), VarType::Null);
  EXPECT_EQ(Variant(true).type(), VarType::Boolean);
  EXPECT_EQ(Variant(int16_t{1}).type(), VarType::Integer);
  // An int literal is a Long; an Integer needs an explicit int16_t.
  EXPECT_EQ(Variant(1).type(), VarType::Long);
  EXPECT_EQ(Variant(1.0f).type(), VarType::Single);
  EXPECT_EQ(Variant(1.0).type(), VarType::Double);
  EXPECT_EQ(Variant(Date{1}).type(), VarType::Date);
  // C++ prefers turning a pointer into bool over building a std::string from it, so a careless set
  // of constructors would make this a Boolean.
  EXPECT_EQ(Variant("x").type(), VarType::String);
  // A null reference is still an Object, distinct from Empty and Null.
  EXPECT_EQ(Variant(Ref<Object>()).type(), VarType::Object);
  EXPECT_EQ(Variant(Array()).type(), VarType::Array);

  // Same value in another type is not equal; objects compare by identity.
  EXPECT_NE(Variant(1), Variant(int16_t{1}));
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant(), Variant::Null());
  EXPECT_NE(Variant(""), Variant());
  // Both objects are built alike, so the inequality below can come only from their identity.
  auto a = MakeRef<FunctionObject>();
  auto b = MakeRef<FunctionObject>();
  EXPECT_EQ(Variant(a), Variant(a));
  EXPECT_NE(Variant(a), Variant(b));
  // Two separately built arrays are equal when their elements are.
  EXPECT_EQ(Variant(Array::Of({1, "x"})), Variant(Array::Of({1, "x"})));
  EXPECT_NE(Variant(Array::Of({1, "x"})), Variant(Array::Of({1, "y"})));
}

// The As accessors demand the stored type: "True" is accepted by ToBool but refused by AsBool.
// ToObject reports a value that is no object with its own number, kObjectRequired, rather than a
// type mismatch.
TEST(VariantTest, StoredValueAccessorsDoNotConvert) {
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(5).AsString(); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant("True").AsBool(); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant("x").AsArray(); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant("x").ToObject(); }), err::kObjectRequired);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant().ToObject(); }), err::kObjectRequired);
  // Unlike ToString, which raises kObjectNotSet for it, ToObject passes a null reference through,
  // so callers have to test the result before using it.
  EXPECT_FALSE(Variant(Ref<Object>()).ToObject());
}

// A String held in a malloc()ed block (on its way across the C boundary)
// reads as the same String in every conversion.
struct BlockTextCase {
  const char* text;
};

// Covers a second way of storing a String. Code that switches on the storage instead of on type()
// has to handle both.
class BlockTextTest : public ::testing::TestWithParam<BlockTextCase> {};

TEST_P(BlockTextTest, ReadsLikeTheSameText) {
  const std::string text = GetParam().text;
  // The same text in both forms; the rest of the test compares one against the other.
  const Variant plain(text);
  const Variant block(MallocText::Copy(text));
  EXPECT_EQ(block.type(), VarType::String);
  // Checked in both directions, because the two operands are stored differently and either form
  // can be on the left.
  EXPECT_EQ(block, plain);
  EXPECT_EQ(plain, block);
  EXPECT_EQ(block.ToString(), text);
  // Turns the outcome of a conversion, result or error number, into a string for each form. The
  // test thus needs no expected values: "page <b>text</b>" must fail in both forms with the same
  // number, and " 12.5 " must give the same result in both.
  auto same = [&](auto convert) {
    std::string a, b;
    try { a = std::to_string(convert(plain)); } catch (const Error& e) { a = "error " + std::to_string(e.number()); }
    try { b = std::to_string(convert(block)); } catch (const Error& e) { b = "error " + std::to_string(e.number()); }
    EXPECT_EQ(a, b) << text;
  };
  same([](const Variant& v) { return v.ToBool(); });
  same([](const Variant& v) { return v.ToDouble(); });
  same([](const Variant& v) { return v.ToLong(); });
  // Compares the scaled integer, which std::to_string accepts and which keeps all digits of the
  // largest Currency row.
  same([](const Variant& v) { return v.ToCurrency().scaled; });
  EXPECT_EQ(IsNumeric(block), IsNumeric(plain));
  // A copy is a text of its own; AsString and TakeString see the same text.
  Variant copy = block;
  // Has to come before TakeString, which moves the text out of copy.
  EXPECT_EQ(copy.AsString(), text);
  EXPECT_EQ(copy.TakeString(), text);
  EXPECT_EQ(copy, Variant(""));
  // Emptying the copy must leave the source alone; with a shared block this would fail.
  EXPECT_EQ(block.ToString(), text);
}

// gtest accepts only unique names made of letters, digits and underscores, which texts like "&H10"
// are not, so the names come from a generator given the row index and the text.
INSTANTIATE_TEST_SUITE_P(Texts, BlockTextTest,
                         ::testing::ValuesIn(std::vector<BlockTextCase>{
                             BlockTextCase{""}, BlockTextCase{"page <b>text</b>"},
                             BlockTextCase{"True"}, BlockTextCase{" 12.5 "},
                             BlockTextCase{"922337203685477.5807"}, BlockTextCase{"&H10"}}),
                         [](const auto& row) { return corvane::testing::RowName(row.index, row.param.text); });

TEST(VariantTest, TakeMallocTextHandsOverTheBlockItself) {
  MallocText text = MallocText::Copy("the page");
  // Remembered before the move, as text gives up the block on the next line.
  const char* block = text.data();
  Variant v(std::move(text));
  MallocText out = v.TakeMallocText();
  // Equal text would also pass with a copy; the equal address proves that the block went into the
  // Variant and out again without being reallocated.
  EXPECT_EQ(out.data(), block);
  EXPECT_EQ(out.View(), "the page");
  EXPECT_EQ(v, Variant(""));
  // From a plain String: a block of its own with the same text.
  Variant plain("plain");
  EXPECT_EQ(plain.TakeMallocText().View(), "plain");
  // A Long is not turned into text on the way: taking follows the strict rule of the As accessors.
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(5).TakeMallocText(); }), err::kTypeMismatch);
}

// For an object the answer depends on the value: a null reference is "Nothing", and a
// FunctionObject reports the name it was constructed with.
TEST(VariantTest, TypeNames) {
  EXPECT_EQ(TypeName(Variant()), "Empty");
  EXPECT_EQ(TypeName(Variant(int16_t{1})), "Integer");
  EXPECT_EQ(TypeName(Variant(Ref<Object>())), "Nothing");
  EXPECT_EQ(TypeName(Variant(MakeRef<FunctionObject>("Recordset"))), "Recordset");
  EXPECT_EQ(TypeName(Variant(Array())), "Variant()");
}

// ---- arrays ----

TEST(ArrayTest, OneDimensionWithLowerBound) {
  // The pair is a lower bound and a number of elements, so this runs from 1 to 1 + 3 - 1 = 3.
  Array a({{1, 3}});
  EXPECT_EQ(a.Dimensions(), 1u);
  EXPECT_EQ(a.LBound(), 1);
  EXPECT_EQ(a.UBound(), 3);
  a.At({1}) = "first";
  a.At({3}) = "last";
  EXPECT_EQ(a.Elements().front(), Variant("first"));
  EXPECT_EQ(a.Elements().back(), Variant("last"));
  // An element that was never assigned is Empty.
  EXPECT_TRUE(a.At({2}).IsEmpty());

  Array of = Array::Of({"a", "b"});
  EXPECT_EQ(of.LBound(), 0);
  EXPECT_EQ(of.UBound(), 1);
  // With no elements the upper bound is one below the lower, 0 - 1 = -1, so a loop from LBound to
  // UBound runs zero times.
  EXPECT_EQ(Array::Of({}).UBound(), -1);
}

TEST(ArrayTest, SubscriptsAreChecked) {
  // {1, 3} would read the same as a pair of bounds; {-2, 2} does not. Its second number is a
  // count, giving -2 + 2 - 1 = -1 as the upper bound.
  Array a({{1, 3}, {-2, 2}});  // (1 To 3, -2 To -1)
  // The rows step just past each bound, then give too few, too many and no subscripts, which raise
  // the same error. The last two use the ends of the int32_t range: subtracting the lower bound 1
  // from -2147483648 would overflow in 32 bits, so the check must not rely on that difference.
  struct {
    std::vector<int32_t> subscripts;
    int32_t error;
  } cases[] = {{{1, -2}, kOk}, {{3, -1}, kOk}, {{0, -2}, err::kSubscriptOutOfRange},
               {{4, -2}, err::kSubscriptOutOfRange}, {{1, -3}, err::kSubscriptOutOfRange},
               {{1, 0}, err::kSubscriptOutOfRange}, {{1}, err::kSubscriptOutOfRange},
               {{1, -2, 0}, err::kSubscriptOutOfRange}, {{}, err::kSubscriptOutOfRange},
               {{-2147483647 - 1, -2}, err::kSubscriptOutOfRange}, {{2147483647, -2}, err::kSubscriptOutOfRange}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.subscripts));
    std::span<const int32_t> s(c.subscripts);
    EXPECT_EQ(ErrorNumberOf([&] { (void)a.At(s); }), c.error);
    // At has a const form as well, and both have to make the same checks.
    const Array& ca = a;
    EXPECT_EQ(ErrorNumberOf([&] { (void)ca.At(s); }), c.error);
  }
  // No dimensions (Dim a()): no element, even for no subscripts.
  const Array none;
  // An offset summed over zero dimensions would be 0 and seem valid, so the lack of dimensions has
  // to be tested for itself.
  EXPECT_EQ(ErrorNumberOf([&] { (void)none.At(std::span<const int32_t>()); }), err::kSubscriptOutOfRange);
  // Dimensions are numbered from 1, so 0 and, for this two-dimensional array, 3 are out of range.
  EXPECT_EQ(ErrorNumberOf([&] { (void)a.LBound(0); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorNumberOf([&] { (void)a.UBound(3); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(a.LBound(2), -2);
  EXPECT_EQ(a.UBound(2), -1);
  // A negative count is refused at construction; a count of zero is allowed, as Array::Of({})
  // shows.
  EXPECT_EQ(ErrorNumberOf([] { Array bad({{0, -1}}); }), err::kSubscriptOutOfRange);
}

// A table of fields × rows, as record data is passed around: the first index
// varies fastest, and ReDim Preserve grows the rows.
TEST(ArrayTest, TwoDimensionalFieldsByRows) {
  // Each cell holds f * 100 + r, so a value tells its own field and row: 201 is field 2 of row 1.
  // Swapped subscripts would show at once.
  constexpr int32_t kFields = 3, kRows = 4;
  Array t({{0, kFields}, {0, kRows}});
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t f = 0; f < kFields; ++f) t.At({f, r}) = Variant(f * 100 + r);

  // Storage order: field index fastest.
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t f = 0; f < kFields; ++f)
      EXPECT_EQ(t.Elements()[static_cast<size_t>(r * kFields + f)], Variant(f * 100 + r));

  // The argument is the new upper bound, not a count. Growing the slowest dimension keeps existing
  // cells at their offset r * 3 + f; growing the field dimension would shift them.
  t.ResizeLast(6);  // grow to 7 rows
  EXPECT_EQ(t.UBound(1), kFields - 1);
  EXPECT_EQ(t.UBound(2), 6);
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t f = 0; f < kFields; ++f) EXPECT_EQ(t.At({f, r}), Variant(f * 100 + r)) << f << "," << r;
  // The added rows start out Empty.
  for (int32_t f = 0; f < kFields; ++f) EXPECT_TRUE(t.At({f, 6}).IsEmpty());

  t.ResizeLast(1);  // shrink to 2 rows: the first rows stay
  EXPECT_EQ(t.Elements().size(), static_cast<size_t>(kFields * 2));
  EXPECT_EQ(t.At({2, 1}), Variant(201));
  // Row 2 existed before the shrink; its subscript must now be refused.
  EXPECT_EQ(ErrorNumberOf([&] { (void)t.At({0, 2}); }), err::kSubscriptOutOfRange);

  // One below the lower bound 0 is the smallest upper bound allowed and means zero rows. With -2
  // the count would be -1, which is an error and not a further shrink.
  t.ResizeLast(-1);  // no rows at all
  EXPECT_EQ(t.UBound(2), -1);
  EXPECT_TRUE(t.Elements().empty());
  EXPECT_EQ(ErrorNumberOf([&] { t.ResizeLast(-2); }), err::kSubscriptOutOfRange);
  // An array without dimensions has no last one to resize.
  EXPECT_EQ(ErrorNumberOf([] { Array().ResizeLast(3); }), err::kSubscriptOutOfRange);
}

TEST(ArrayTest, ResizeKeepsTheLowerBoundOfTheLastDimension) {
  // Starts at 5 with two elements, 5 and 6. Resizing to 9 gives five elements, not nine or ten,
  // because the lower bound stays where it is.
  Array a({{5, 2}});
  a.At({5}) = "x";
  a.At({6}) = "y";
  a.ResizeLast(9);
  EXPECT_EQ(a.LBound(), 5);
  EXPECT_EQ(a.UBound(), 9);
  EXPECT_EQ(a.At({5}), Variant("x"));
  EXPECT_EQ(a.At({6}), Variant("y"));
  EXPECT_TRUE(a.At({9}).IsEmpty());
}

// Holds whether a copy duplicates the elements at once or only when MutableArray is called.
// Writers have to go through MutableArray, as that is where a shared array must be separated.
TEST(ArrayTest, CopiesOfAVariantDoNotShareMutations) {
  Variant original(Array::Of({1, 2, 3}));
  Variant copy = original;
  // Changes an element and then the size, since either could leak into original.
  copy.MutableArray().At({0}) = "changed";
  copy.MutableArray().ResizeLast(5);
  EXPECT_EQ(original.AsArray(), Array::Of({1, 2, 3}));
  EXPECT_EQ(copy.AsArray().At({0}), Variant("changed"));
  EXPECT_EQ(copy.AsArray().UBound(), 5);

  // And the other way round: the original changes, the copy stays.
  Variant second = original;
  original.MutableArray().At({2}) = 30;
  EXPECT_EQ(second.AsArray().At({2}), Variant(3));
  EXPECT_EQ(original.AsArray().At({2}), Variant(30));

  // An array held only once is changed in place.
  Variant sole(Array::Of({1}));
  // Repeated calls must return the same array while nobody else holds it; a fresh copy each time
  // would make filling an array element by element very slow.
  Array* before = &sole.MutableArray();
  EXPECT_EQ(&sole.MutableArray(), before);

  // Arrays nested in arrays are values too.
  Variant outer(Array::Of({Variant(Array::Of({1, 2}))}));
  Variant outer_copy = outer;
  // Separation is needed at both levels. Detaching the outer array copies its elements, and the
  // copied element may still share the inner array until its own MutableArray call. Otherwise
  // "inner" would replace the 2 in outer as well.
  outer_copy.MutableArray().At({0}).MutableArray().At({1}) = "inner";
  EXPECT_EQ(outer.AsArray().At({0}).AsArray().At({1}), Variant(2));

  EXPECT_EQ(ErrorNumberOf([] {
              Variant s("text");
              (void)s.MutableArray();
            }),
            err::kTypeMismatch);
}


// ---- Byte, Currency and Error values ----

TEST(VariantTest, ByteCurrencyAndErrorTypes) {
  // Pins the enum's numeric values along with its names, so reordering VarType fails here.
  EXPECT_EQ(static_cast<int>(Variant(uint8_t{1}).type()), 17);
  EXPECT_EQ(static_cast<int>(Variant(Currency{1}).type()), 6);
  EXPECT_EQ(static_cast<int>(Variant(ErrorCode{5}).type()), 10);
  EXPECT_EQ(TypeName(Variant(uint8_t{1})), "Byte");
  EXPECT_EQ(TypeName(Variant(Currency{1})), "Currency");
  EXPECT_EQ(TypeName(Variant(ErrorCode{5})), "Error");
  EXPECT_TRUE(Variant(uint8_t{1}).IsNumber());
  EXPECT_TRUE(Variant(Currency{1}).IsNumber());
  // An Error value carries a number but takes no part in arithmetic, so neither IsNumber nor
  // IsNumeric accepts it.
  EXPECT_FALSE(Variant(ErrorCode{5}).IsNumber());
  EXPECT_TRUE(IsNumeric(Variant(uint8_t{0})));
  EXPECT_TRUE(IsNumeric(Variant(Currency{-5})));
  EXPECT_FALSE(IsNumeric(Variant(ErrorCode{5})));
  EXPECT_NE(Variant(uint8_t{1}), Variant(int16_t{1}));
  // Currency counts ten-thousandths, so 10000 is the amount 1; it still differs from the Long 1
  // because the types differ.
  EXPECT_NE(Variant(Currency{10000}), Variant(1));
  EXPECT_EQ(Variant(ErrorCode{5}), Variant(ErrorCode{5}));
  EXPECT_EQ(Variant(ErrorCode{5}).AsErrorCode().code, 5);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(5).AsErrorCode(); }), err::kTypeMismatch);
}

// Currency text has to come from the integer itself: the 19 digits of INT64_MAX are more than a
// Double keeps. For -1 the whole part is 0, so the sign must be written separately to get -0.0001.
// An error code with the high bit set shows its low 16 bits, as 0x800A000D ends in 0x000D, which
// is 13; 2007 appears unchanged.
INSTANTIATE_TEST_SUITE_P(
    NewTypes, ToStringTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        TextCase{Variant(uint8_t{0}), "0", kOk}, TextCase{Variant(uint8_t{255}), "255", kOk},
        // Currency: plain decimal, up to four decimals, no trailing zeros, all digits.
        TextCase{Variant(Currency{0}), "0", kOk}, TextCase{Variant(Currency{15000}), "1.5", kOk},
        TextCase{Variant(Currency{-1}), "-0.0001", kOk}, TextCase{Variant(Currency{123400000}), "12340", kOk},
        TextCase{Variant(Currency{123456789}), "12345.6789", kOk},
        TextCase{Variant(Currency{INT64_MAX}), "922337203685477.5807", kOk},
        TextCase{Variant(Currency{INT64_MIN}), "-922337203685477.5808", kOk},
        // Error: the word Error and the number.
        TextCase{Variant(ErrorCode{ErrorCode::kParamNotFound}), "Error 448", kOk},
        TextCase{Variant(ErrorCode{static_cast<int32_t>(0x800A000Du)}), "Error 13", kOk},
        TextCase{Variant(ErrorCode{2007}), "Error 2007", kOk}}));

TEST(ToByteTest, RoundsHalfToEvenWithinEightBits) {
  struct {
    Variant in;
    int value;
    int32_t error;
  } cases[] = {{254.5, 254, kOk},     {253.5, 254, kOk},    {255.0, 255, kOk},   {255.5, 0, err::kOverflow},
               {-0.5, 0, kOk},        {-0.6, 0, err::kOverflow},                 {Int(-1), 0, err::kOverflow},
               {"12", 12, kOk},       {" 0.5 ", 0, kOk},    {true, 0, err::kOverflow},
               {false, 0, kOk},       {Variant(), 0, kOk},  {Variant(Currency{25000}), 2, kOk},
               {"x", 0, err::kTypeMismatch},                {Variant::Null(), 0, err::kInvalidUseOfNull},
               {Variant(ErrorCode{5}), 0, err::kTypeMismatch}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    if (c.error != kOk) {
      EXPECT_EQ(ErrorNumberOf([&] { (void)c.in.ToByte(); }), c.error);
    } else {
      EXPECT_EQ(c.in.ToByte(), c.value);
    }
  }
}

// The result is the value times 10000, rounded to a whole number with ties to even. "0.00005" is
// 0.5 units and gives 0, "0.00015" is 1.5 and gives 2, "0.000051" is just past the tie and gives
// 1. At the upper end "922337203685477.58074" rounds down to INT64_MAX, while a final 5 ties to
// the even 5808 and overflows. A Double of -1e16 is -1e20 units, far outside 64 bits.
TEST(ToCurrencyTest, FourDecimalsHalfToEvenAndTheSixtyFourBitRange) {
  struct {
    Variant in;
    int64_t scaled;
    int32_t error;
  } cases[] = {
      {1.5, 15000, kOk},
      {-2.25, -22500, kOk},
      {Int(-3), -30000, kOk},
      {Lng(2147483647), 21474836470000, kOk},
      {true, -10000, kOk},
      {Variant(), 0, kOk},
      {Variant(uint8_t{7}), 70000, kOk},
      {"0.00005", 0, kOk},
      {"0.00015", 2, kOk},
      {"0.000051", 1, kOk},
      {"-0.00025", -2, kOk},
      {"  12.3456 ", 123456, kOk},
      // Text is read digit by digit, so the ends of the range are exact.
      {"922337203685477.5807", INT64_MAX, kOk},
      {"-922337203685477.5808", INT64_MIN, kOk},
      {"922337203685477.58074", INT64_MAX, kOk},
      {"922337203685477.5808", 0, err::kOverflow},
      {"922337203685477.58075", 0, err::kOverflow},
      {"99999999999999999999999", 0, err::kOverflow},
      {"1e3", 10000000, kOk},
      {"&H10", 160000, kOk},
      {1e300, 0, err::kOverflow},
      {-1e16, 0, err::kOverflow},
      {std::numeric_limits<double>::quiet_NaN(), 0, err::kOverflow},
      {"abc", 0, err::kTypeMismatch},
      {"1.2.3", 0, err::kTypeMismatch},
      {"", 0, err::kTypeMismatch},
      {Variant::Null(), 0, err::kInvalidUseOfNull},
      {Variant(ErrorCode{5}), 0, err::kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    if (c.error != kOk) {
      EXPECT_EQ(ErrorNumberOf([&] { (void)c.in.ToCurrency(); }), c.error);
    } else {
      EXPECT_EQ(c.in.ToCurrency().scaled, c.scaled);
    }
  }
}

// Conversions out of Currency undo the scale before rounding: 25000 is 2.5 and gives 2, 35000 is
// 3.5 and gives 4.
TEST(ToCurrencyTest, CurrencyConvertsToTheOtherTypes) {
  EXPECT_DOUBLE_EQ(Variant(Currency{12345}).ToDouble(), 1.2345);
  EXPECT_EQ(Variant(Currency{25000}).ToInteger(), 2);
  EXPECT_EQ(Variant(Currency{35000}).ToInteger(), 4);
  EXPECT_EQ(Variant(Currency{-25000}).ToLong(), -2);
  // This is 32768, one more than an Integer holds.
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(Currency{327680000}).ToInteger(); }), err::kOverflow);
  // The smallest amount, 0.0001, is true, so the test for zero must not round first.
  EXPECT_TRUE(Variant(Currency{1}).ToBool());
  EXPECT_FALSE(Variant(Currency{0}).ToBool());
  EXPECT_EQ(Variant(uint8_t{200}).ToInteger(), 200);
  EXPECT_EQ(Variant(uint8_t{200}).ToLong(), 200);
  // ToString accepts an Error value, but these numeric and Boolean conversions refuse it.
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(ErrorCode{5}).ToDouble(); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(ErrorCode{5}).ToBool(); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { (void)Variant(ErrorCode{5}).ToLong(); }), err::kTypeMismatch);
}

// Day numbers of the automation date and civil dates, both ways, across
// centuries, leap days and before day 0; months and days out of range carry.
TEST(CivilDateTest, DayNumbersAndCivilDatesAgree) {
  // The table is read in both directions, so the two functions cannot drift apart. Days 60 and 61
  // are February 28 and March 1 because 1900 was no leap year, while 2000 was and has day 36585 as
  // February 29. The first and last dates of the supported range are included.
  struct Case {
    int64_t day;
    CivilDate date;
  } cases[] = {{0, {1899, 12, 30}},   {2, {1900, 1, 1}},     {60, {1900, 2, 28}},   {61, {1900, 3, 1}},
               {-1, {1899, 12, 29}},  {36526, {2000, 1, 1}}, {36585, {2000, 2, 29}}, {45000, {2023, 3, 15}},
               {-657434, {100, 1, 1}}, {2958465, {9999, 12, 31}}};
  for (const Case& c : cases) {
    const CivilDate d = CivilDateOf(c.day);
    // Compares the fields through std::tie, which needs no operator== on CivilDate.
    EXPECT_EQ(std::tie(d.year, d.month, d.day), std::tie(c.date.year, c.date.month, c.date.day)) << c.day;
    EXPECT_EQ(DayNumberOf(c.date.year, c.date.month, c.date.day), c.day) << c.day;
  }
  EXPECT_EQ(DayNumberOf(1999, 13, 1), 36526);  // month 13: January of the next year
  EXPECT_EQ(DayNumberOf(2000, 3, 0), 36585);   // day 0: the last day of February
  // Month 0 of 2000 is December 1999, so month -11 is January 1999. The carry must round down for
  // negative months, whereas C++ division rounds toward zero.
  EXPECT_EQ(DayNumberOf(2000, -11, 1), DayNumberOf(1999, 1, 1));
}

}  // namespace
}  // namespace corvane::automation
