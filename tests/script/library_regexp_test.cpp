// The RegExp object, its Matches and SubMatches, and the name tables.
#include "automation/dispatch.h"
#include "automation/enumeration.h"
#include "library_test_util.h"
#include "script/regexp.h"

namespace corvane::script::testing {
namespace {

using automation::Invoke;
using automation::Put;
namespace err = automation::err;

Variant Re(const std::string& pattern, bool global = false, bool ignore_case = false, bool multiline = false) {
  Variant re(NewRegExp());
  Put(re, "Pattern", Variant(pattern));
  Put(re, "Global", Variant(global));
  Put(re, "IgnoreCase", Variant(ignore_case));
  Put(re, "Multiline", Variant(multiline));
  return re;
}

// "value@index" for every match.
std::string Matches(const Variant& re, const std::string& text) {
  Variant ms = automation::Call(re, "Execute", text);
  std::string out;
  int32_t n = automation::Call(ms, "Count").ToLong();
  for (int32_t i = 0; i < n; ++i) {
    Variant m = automation::Call(ms, "Item", i);
    out += (i ? " " : "") + automation::Call(m, "Value").ToString() + "@" +
           automation::Call(m, "FirstIndex").ToString();
  }
  return out;
}

TEST(RegExpTest, PropertiesStartOffAndKeepWhatIsSet) {
  Variant re(NewRegExp());
  EXPECT_EQ(automation::TypeName(re), "IRegExp2");
  EXPECT_EQ(automation::Call(re, "Pattern"), Variant(""));
  EXPECT_EQ(automation::Call(re, "Global"), Variant(false));
  EXPECT_EQ(automation::Call(re, "IgnoreCase"), Variant(false));
  EXPECT_EQ(automation::Call(re, "Multiline"), Variant(false));
  Put(re, "Global", Variant(int32_t{-1}));
  EXPECT_EQ(automation::Call(re, "Global"), Variant(true));
  Put(re, "Pattern", Variant("a+"));
  EXPECT_EQ(automation::Call(re, "Pattern"), Variant("a+"));
}

TEST(RegExpTest, ExecuteFindsTheFirstOrEveryMatch) {
  struct {
    Variant re;
    std::string text;
    std::string matches;
  } cases[] = {
      {Re("\\d+"), "ab 12 cd 345", "12@3"},
      {Re("\\d+", true), "ab 12 cd 345", "12@3 345@9"},
      {Re("IS", true), "This is it", ""},
      {Re("IS", true, true), "This is it", "is@2 is@5"},
      {Re("^\\w+", true), "one\ntwo", "one@0"},
      {Re("^\\w+", true, false, true), "one\ntwo", "one@0 two@4"},
      {Re("x*", true), "ab", "@0 @1 @2"},
      {Re("\\bgr\\w+", true), "grüne grapes", "grapes@6"},  // \w is ASCII only
      {Re("ü.", true), "Grüße", "üß@2"},
      {Re("(\\w)\\1", true), "aabbc", "aa@0 bb@2"},
      {Re("a.*?b", true), "aXbaYb", "aXb@0 aYb@3"},
      {Re("\\d(?=px)", true), "1em 2px", "2@4"},
      {Re("[^,]+", true), "a,,b", "a@0 b@3"},
      {Re("Ä", false, true), "xä", "ä@1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(automation::Call(c.re, "Pattern").ToString() + " on " + c.text);
    EXPECT_EQ(Matches(c.re, c.text), c.matches);
  }
}

TEST(RegExpTest, MatchesAndSubMatchesAreCollections) {
  Variant ms = automation::Call(Re("(\\w+)@(\\w+)(\\.org)?", true), "Execute", "ann@example bob@test.org");
  EXPECT_EQ(automation::TypeName(ms), "IMatchCollection2");
  ASSERT_EQ(automation::Call(ms, "Count"), Variant(int32_t{2}));
  Variant first = automation::Call(ms, "", int32_t{0});  // the default member is Item
  EXPECT_EQ(automation::TypeName(first), "IMatch2");
  EXPECT_EQ(automation::Call(first, ""), Variant("ann@example"));  // the default member is Value
  EXPECT_EQ(automation::Call(first, "Length"), Variant(int32_t{11}));
  Variant subs = automation::Call(first, "SubMatches");
  EXPECT_EQ(automation::TypeName(subs), "ISubMatches");
  ASSERT_EQ(automation::Call(subs, "Count"), Variant(int32_t{3}));
  EXPECT_EQ(automation::Call(subs, "Item", int32_t{0}), Variant("ann"));
  EXPECT_EQ(automation::Call(subs, "", int32_t{1}), Variant("example"));
  EXPECT_TRUE(automation::Call(subs, "", int32_t{2}).IsEmpty());  // the group took no part
  Variant second = automation::Call(ms, "Item", int32_t{1});
  EXPECT_EQ(automation::Call(automation::Call(second, "SubMatches"), "", int32_t{2}), Variant(".org"));
  EXPECT_EQ(automation::Call(second, "FirstIndex"), Variant(int32_t{12}));
  // For Each walks the matches through their enumerator.
  std::vector<Variant> items;
  automation::ForEachItem(ms, [&](const Variant& m) { items.push_back(m); });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1], second);
  EXPECT_EQ(ErrorNumberOf([&] { automation::Call(ms, "Item", int32_t{2}); }), err::kInvalidProcedureCall);
  EXPECT_EQ(ErrorNumberOf([&] { automation::Call(subs, "Item", int32_t{-1}); }), err::kInvalidProcedureCall);
}

TEST(RegExpTest, TestIgnoresGlobal) {
  Variant re = Re("b", true);
  EXPECT_EQ(automation::Call(re, "Test", "abc"), Variant(true));
  EXPECT_EQ(automation::Call(re, "Test", "xyz"), Variant(false));
  EXPECT_EQ(automation::Call(re, "Global"), Variant(true));
}

TEST(RegExpTest, ReplaceExpandsGroupReferences) {
  struct {
    Variant re;
    std::string text, with, result;
  } cases[] = {
      {Re("(\\w+) (\\w+)"), "hello world", "$2 $1", "world hello"},
      {Re("o"), "foo", "0", "f0o"},
      {Re("o", true), "foo", "0", "f00"},
      {Re("O", true, true), "foo", "[$&]", "f[o][o]"},
      {Re("b"), "abc", "<$`|$'>", "a<a|c>c"},
      {Re("b"), "abc", "$$", "a$c"},
      {Re("b"), "abc", "$5", "a$5c"},
      {Re("(b)"), "abc", "$10", "ab0c"},
      {Re("x*", true), "ab", "-", "-a-b-"},
      {Re("\\s+", true), " a  b ", " ", " a b "},
      {Re("(\\d+)-(\\d+)", true), "1-2 30-40", "$2-$1", "2-1 40-30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.with);
    EXPECT_EQ(automation::Call(c.re, "Replace", c.text, c.with), Variant(c.result));
  }
}

TEST(RegExpTest, ABadPatternRaisesTheSyntaxError) {
  // The last three have numbers too long for any group or count.
  for (const char* pattern : {"(", "[a", "a{2,1}", "*", R"((\w+)@(\w+)\4444444444444.com)", "a{12345678901}",
                              "a{1,99999999999}"}) {
    SCOPED_TRACE(pattern);
    Variant re = Re(pattern);
    EXPECT_EQ(ErrorNumberOf([&] { automation::Call(re, "Test", "a"); }), kRegExpSyntaxError);
  }
  // Long digit runs elsewhere are plain text.
  EXPECT_EQ(Matches(Re(R"([{]12345678901\d{2})"), "x{1234567890123"), "{1234567890123@1");
  EXPECT_EQ(ErrorNumberOf([] { automation::Call(Re("a"), "Test", Variant::Null()); }), err::kInvalidUseOfNull);
  EXPECT_EQ(ErrorNumberOf([] { automation::Call(Re("a"), "Nope"); }), err::kMemberNotSupported);
}

// A long text does not exhaust the stack of the calling thread.
TEST(RegExpTest, LongTextsMatchWithoutRunningOutOfStack) {
  std::string text(200000, 'a');
  text += "b";
  Variant re = Re("(a|c)*b");
  EXPECT_EQ(automation::Call(re, "Test", text), Variant(true));
  Variant ms = automation::Call(Re("a", true), "Execute", text);
  EXPECT_EQ(automation::Call(ms, "Count"), Variant(int32_t{200000}));
}

TEST(NameTest, BuiltinsAndConstantsAreFoundInAnyCase) {
  ASSERT_NE(FindBuiltin("len"), nullptr);
  EXPECT_EQ(FindBuiltin("LEN"), FindBuiltin("Len"));
  EXPECT_EQ(FindBuiltin("Eval"), nullptr);  // the engine's own
  EXPECT_EQ(FindBuiltin("NoSuchThing"), nullptr);
  struct {
    const char* name;
    Variant value;
  } constants[] = {{"vbCrLf", "\r\n"},          {"VBCR", "\r"},
                   {"vbLf", "\n"},              {"vbTab", "\t"},
                   {"vbNullString", ""},        {"vbNullChar", Variant(std::string(1, '\0'))},
                   {"vbTextCompare", Int(1)},   {"vbBinaryCompare", Int(0)},
                   {"vbTrue", Int(-1)},         {"vbUseDefault", Int(-2)},
                   {"vbString", Int(8)},        {"vbArray", Int(8192)},
                   {"vbSaturday", Int(7)},      {"vbShortTime", Int(4)},
                   {"vbObjectError", Lng(-2147221504)}, {"vbBlue", Lng(16711680)},
                   {"vbYesNo", Int(4)},         {"vbNo", Int(7)},            {"vbDatabaseCompare", Int(2)}};
  for (const auto& c : constants) {
    SCOPED_TRACE(c.name);
    const Variant* v = FindConstant(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, c.value);
  }
  EXPECT_EQ(FindConstant("vbNothing"), nullptr);
}

TEST(NameTest, LeftOutArgumentsAndCounts) {
  EXPECT_TRUE(IsMissing(Missing()));
  EXPECT_FALSE(IsMissing(Variant()));
  EXPECT_FALSE(IsMissing(Variant(automation::ErrorCode{5})));
  EXPECT_EQ(Missing().ToString(), "Error 448");
  LibraryContext ctx;
  const Builtin* left = FindBuiltin("Left");
  std::vector<Variant> one{Variant("abc")};
  EXPECT_EQ(ErrorNumberOf([&] { CallBuiltin(*left, one, ctx); }), err::kWrongArgumentCount);
  // Called without the check, a function reads the absent argument as left out.
  EXPECT_EQ(left->call(one, ctx), Variant(""));
  std::vector<Variant> many(40, Variant(int32_t{1}));
  EXPECT_EQ(CallBuiltin(*FindBuiltin("Array"), many, ctx).AsArray().UBound(), 39);
}

}  // namespace
}  // namespace corvane::script::testing
