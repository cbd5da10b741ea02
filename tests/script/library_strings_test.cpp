// String built-ins: positions, Null, compare modes and the argument errors.
#include "library_test_util.h"

namespace corvane::script::testing {
namespace {

using automation::Array;
namespace err = automation::err;

TEST_P(CallTest, GivesTheDocumentedResult) { Check(GetParam()); }

const char kSearch[] = "XXpXXpXXPXXP";

INSTANTIATE_TEST_SUITE_P(
    Positions, CallTest,
    ::testing::ValuesIn(std::vector<CallCase>{
        Gives("Len", {"Hello"}, Lng(5)), Gives("Len", {""}, Lng(0)), Gives("Len", {Variant()}, Lng(0)),
        Gives("Len", {Null()}, Null()), Gives("Len", {Lng(12345)}, Lng(5)), Gives("Len", {"Grüße"}, Lng(5)),
        Gives("Left", {"VBSCript", Lng(3)}, "VBS"), Gives("Left", {"ab", Lng(5)}, "ab"),
        Gives("Left", {"Grüße", Lng(3)}, "Grü"), Gives("Left", {Null(), Lng(1)}, Null()),
        Fails("Left", {"ab", Lng(-1)}, err::kInvalidProcedureCall),
        Fails("Left", {"ab", Null()}, err::kInvalidUseOfNull),
        Gives("Right", {"Hello World", Lng(1)}, "d"), Gives("Right", {"Hello World", Lng(6)}, " World"),
        Gives("Right", {"Hello World", Lng(20)}, "Hello World"), Gives("Right", {"Grüße", Lng(3)}, "üße"),
        Gives("Mid", {"Mid Function Demo", Lng(1), Lng(3)}, "Mid"),
        Gives("Mid", {"Mid Function Demo", Lng(14), Lng(4)}, "Demo"),
        Gives("Mid", {"Mid Function Demo", Lng(5)}, "Function Demo"), Gives("Mid", {"abc", Lng(4)}, ""),
        Gives("Mid", {"abc", Lng(2), Lng(0)}, ""), Gives("Mid", {"Grüße", Lng(3), Lng(2)}, "üß"),
        Gives("Mid", {Null(), Lng(1)}, Null()), Fails("Mid", {"abc", Lng(0)}, err::kInvalidProcedureCall),
        Fails("Mid", {"abc", Lng(1), Lng(-1)}, err::kInvalidProcedureCall),
        Fails("Mid", {"abc"}, err::kWrongArgumentCount),
        // InStr([start, ]string1, string2[, compare])
        Gives("InStr", {Lng(4), kSearch, "P", Lng(1)}, Lng(6)), Gives("InStr", {Lng(1), kSearch, "P", Lng(0)}, Lng(9)),
        Gives("InStr", {kSearch, "P"}, Lng(9)), Gives("InStr", {Lng(1), kSearch, "W"}, Lng(0)),
        Gives("InStr", {"abc", ""}, Lng(1)), Gives("InStr", {Lng(3), "abc", ""}, Lng(3)),
        Gives("InStr", {Lng(5), "abc", "a"}, Lng(0)), Gives("InStr", {"", "a"}, Lng(0)),
        Gives("InStr", {"Grüße", "ße"}, Lng(4)), Gives("InStr", {Null(), "a"}, Null()),
        Gives("InStr", {"a", Null()}, Null()), Fails("InStr", {Lng(0), "abc", "a"}, err::kInvalidProcedureCall),
        Fails("InStr", {Lng(1), "abc", "a", Lng(2)}, err::kInvalidProcedureCall),
        Gives("InStr", {Lng(1), "ÄBC", "äb", Lng(1)}, Lng(1)),
        // InStrRev(string1, string2[, start[, compare]])
        Gives("InStrRev", {kSearch, "P", Lng(10), Lng(0)}, Lng(9)),
        Gives("InStrRev", {kSearch, "P", Lng(-1), Lng(1)}, Lng(12)), Gives("InStrRev", {kSearch, "P", Lng(8)}, Lng(0)),
        Gives("InStrRev", {"abcabc", "bc"}, Lng(5)), Gives("InStrRev", {"abcabc", "bc", Lng(5)}, Lng(2)),
        Gives("InStrRev", {"abcabc", "bc", Lng(6)}, Lng(5)), Gives("InStrRev", {"abc", ""}, Lng(3)),
        Gives("InStrRev", {"abc", "a", Lng(4)}, Lng(0)), Gives("InStrRev", {Null(), "a"}, Null()),
        Fails("InStrRev", {"abc", "a", Lng(0)}, err::kInvalidProcedureCall)}));

INSTANTIATE_TEST_SUITE_P(
    Editing, CallTest,
    ::testing::ValuesIn(std::vector<CallCase>{
        // Replace(expression, find, replacewith[, start[, count[, compare]]]): the result starts at start.
        Gives("Replace", {"XXpXXPXXp", "p", "Y"}, "XXYXXPXXY"),
        Gives("Replace", {"XXpXXPXXp", "p", "Y", Lng(3), Lng(-1), Lng(1)}, "YXXYXXY"),
        Gives("Replace", {"aaaa", "a", "b", Missing(), Lng(2)}, "bbaa"),
        Gives("Replace", {"aXa", "x", "-", Missing(), Missing(), Lng(1)}, "a-a"),
        Gives("Replace", {"aXa", "x", "-"}, "aXa"), Gives("Replace", {"abc", "", "-"}, "abc"),
        Gives("Replace", {"abc", "b", ""}, "ac"), Gives("Replace", {"abc", "b", "x", Lng(4)}, ""),
        Gives("Replace", {"abc", "b", "x", Lng(1), Lng(0)}, "abc"), Gives("Replace", {"", "a", "b"}, ""),
        Gives("Replace", {"aa", "a", "aa"}, "aaaa"), Gives("Replace", {"Grüße", "ü", "ue"}, "Grueße"),
        Fails("Replace", {Null(), "a", "b"}, err::kInvalidUseOfNull),
        Fails("Replace", {"a", "a", "b", Lng(0)}, err::kInvalidProcedureCall),
        Fails("Replace", {"a", "a", "b", Lng(1), Lng(-2)}, err::kInvalidProcedureCall),
        Gives("LCase", {"MiXeD 1"}, "mixed 1"), Gives("UCase", {"MiXeD 1"}, "MIXED 1"),
        Gives("UCase", {"grüße"}, "GRÜßE"), Gives("LCase", {"ÄÖÜ"}, "äöü"),
        Gives("LCase", {Null()}, Null()), Gives("UCase", {Lng(5)}, "5"),
        Gives("Trim", {"  a b  "}, "a b"), Gives("LTrim", {"  a  "}, "a  "), Gives("RTrim", {"  a  "}, "  a"),
        Gives("Trim", {"\ta\t"}, "\ta\t"), Gives("Trim", {Null()}, Null()),
        Gives("StrComp", {"ABCD", "abcd", Lng(1)}, Int(0)), Gives("StrComp", {"ABCD", "abcd", Lng(0)}, Int(-1)),
        Gives("StrComp", {"abcd", "ABCD"}, Int(1)), Gives("StrComp", {"a", "ab"}, Int(-1)),
        Gives("StrComp", {"a", Null()}, Null()), Gives("StrComp", {"b", "A", Lng(1)}, Int(1)),
        Gives("String", {Lng(5), "*"}, "*****"), Gives("String", {Lng(5), Lng(42)}, "*****"),
        Gives("String", {Lng(3), "ABC"}, "AAA"), Gives("String", {Lng(2), Lng(298)}, "**"),
        Gives("String", {Lng(0), "x"}, ""), Gives("String", {Lng(2), "ß"}, "ßß"), Gives("String", {Null(), "x"}, Null()),
        Fails("String", {Lng(-1), "x"}, err::kInvalidProcedureCall),
        Fails("String", {Lng(2), ""}, err::kInvalidProcedureCall), Gives("Space", {Lng(3)}, "   "),
        Gives("Space", {Lng(0)}, ""), Fails("Space", {Lng(-1)}, err::kInvalidProcedureCall),
        Fails("Space", {Null()}, err::kInvalidUseOfNull), Gives("StrReverse", {"VBScript"}, "tpircSBV"),
        Gives("StrReverse", {"Grüße"}, "eßürG"), Gives("StrReverse", {""}, ""),
        Fails("StrReverse", {Null()}, err::kInvalidUseOfNull)}));

INSTANTIATE_TEST_SUITE_P(
    Characters, CallTest,
    ::testing::ValuesIn(std::vector<CallCase>{
        Gives("Asc", {"A"}, Int(65)), Gives("Asc", {"apple"}, Int(97)), Gives("Asc", {"é"}, Int(233)),
        Gives("Asc", {"€"}, Int(128)), Gives("Asc", {"→"}, Int(63)),
        Fails("Asc", {""}, err::kInvalidProcedureCall), Fails("Asc", {Null()}, err::kInvalidUseOfNull),
        Gives("AscW", {"A"}, Int(65)), Gives("AscW", {"€"}, Int(8364)),
        Gives("AscW", {"\xEF\xBF\xBF"}, Int(-1)), Gives("Chr", {Lng(65)}, "A"),
        Gives("Chr", {Lng(0)}, Variant(std::string(1, '\0'))), Gives("Chr", {Lng(233)}, "é"),
        Gives("Chr", {Lng(128)}, "€"), Fails("Chr", {Lng(256)}, err::kInvalidProcedureCall),
        Fails("Chr", {Lng(-1)}, err::kInvalidProcedureCall), Gives("ChrW", {Lng(8364)}, "€"),
        Gives("ChrW", {Lng(-1)}, "\xEF\xBF\xBF"), Fails("ChrW", {Lng(65536)}, err::kInvalidProcedureCall),
        Gives("Escape", {"a b&c/d"}, "a%20b%26c/d"), Gives("Escape", {"@*_+-./"}, "@*_+-./"),
        Gives("Escape", {"é€"}, "%E9%u20AC"), Fails("Escape", {Null()}, err::kInvalidUseOfNull),
        Gives("Unescape", {"a%20b%26c"}, "a b&c"), Gives("Unescape", {"%E9%u20AC"}, "é€"),
        Gives("Unescape", {"100%"}, "100%"), Gives("Unescape", {"%zz%u12"}, "%zz%u12"),
        Gives("Unescape", {"%uD83D%uDE00"}, "\xF0\x9F\x98\x80")}));

TEST(SplitJoinTest, SplitsAtEachDelimiter) {
  struct {
    std::vector<Variant> args;
    std::vector<Variant> parts;
  } cases[] = {
      {{"VBScriptXisXfun!", "x", Lng(-1), Lng(1)}, {"VBScript", "is", "fun!"}},
      {{"VBScriptXisXfun!", "x"}, {"VBScriptXisXfun!"}},
      {{"a b  c"}, {"a", "b", "", "c"}},
      {{"a,b,c", ",", Lng(2)}, {"a", "b,c"}},
      {{"a,b,c", ",", Lng(1)}, {"a,b,c"}},
      {{"a,b,", ","}, {"a", "b", ""}},
      {{"abc", ""}, {"abc"}},
      {{"", ","}, {}},
      {{"a::b", "::"}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Variant got = Call("Split", c.args);
    ASSERT_TRUE(got.IsArray());
    EXPECT_EQ(got.AsArray().LBound(), 0);
    EXPECT_EQ(got.AsArray().Elements(), c.parts);
  }
  EXPECT_EQ(ErrorNumberOf([] { Call("Split", {Null()}); }), err::kInvalidUseOfNull);
  EXPECT_EQ(ErrorNumberOf([] { Call("Split", {"a", ",", Lng(-2)}); }), err::kInvalidProcedureCall);
}

TEST(SplitJoinTest, JoinsOneDimensionalArrays) {
  Variant words(Array::Of({"a", Lng(2), true, Variant()}));
  EXPECT_EQ(Call("Join", {words}), Variant("a 2 True "));
  EXPECT_EQ(Call("Join", {words, ", "}), Variant("a, 2, True, "));
  EXPECT_EQ(Call("Join", {words, ""}), Variant("a2True"));
  EXPECT_EQ(Call("Join", {Variant(Array::Of({}))}), Variant(""));
  EXPECT_EQ(Call("Join", {Call("Split", {"x|y|z", "|"}), "+"}), Variant("x+y+z"));
  EXPECT_EQ(ErrorNumberOf([] { Call("Join", {"abc"}); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { Call("Join", {Variant(Array({{0, 2}, {0, 2}}))}); }), err::kTypeMismatch);
}

// Invalid UTF-8 bytes count as one character each and come back unchanged.
TEST(TextTest, InvalidBytesSurviveTheStringFunctions) {
  std::string raw = "a\xFF" "b\xC3";
  EXPECT_EQ(Call("Len", {raw}), Lng(4));
  EXPECT_EQ(Call("Mid", {raw, Lng(2), Lng(2)}), Variant("\xFF" "b"));
  EXPECT_EQ(Call("StrReverse", {raw}), Variant("\xC3" "b\xFF" "a"));
  EXPECT_EQ(Call("UCase", {raw}), Variant("A\xFF" "B\xC3"));
  EXPECT_EQ(Call("Asc", {"\xFF"}), Int(255));
}

}  // namespace
}  // namespace corvane::script::testing
