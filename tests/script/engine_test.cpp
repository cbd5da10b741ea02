// The engine's interface as a host uses it: adding code and objects, running
// procedures with arguments by reference, evaluating, the budget, errors.
#include "script/engine.h"

#include <gtest/gtest.h>

#include "automation/collection.h"
#include "automation/dispatch.h"
#include "script/syntax_error.h"
#include "support/errors.h"

namespace corvane::script {
namespace {

using automation::Args;
using automation::Variant;
using testing::ErrorNumberOf;

TEST(EngineTest, RunsAProcedureWithArgumentsByReference) {
  Engine e;
  e.AddCode(
      "Function AddTo(total, n)\n"
      "  total = total + n\n"
      "  AddTo = total * 2\n"
      "End Function\n"
      "Sub Keep(ByVal v)\n"
      "  v = 0\n"
      "End Sub\n");
  Variant args[] = {Variant(int16_t{5}), Variant(int16_t{3})};
  EXPECT_EQ(e.Run("addto", Args(args, 2)), Variant(int16_t{16}));
  EXPECT_EQ(args[0], Variant(int16_t{8}));  // the callee changed it
  Variant keep[] = {Variant("same")};
  e.Run("Keep", Args(keep, 1));
  EXPECT_EQ(keep[0], Variant("same"));
}

TEST(EngineTest, ASyntaxErrorAddsNothingOfItsText) {
  Engine e;
  e.AddCode("Function One : One = 1 : End Function");
  try {
    e.AddCode("Function Two : Two = 2 : End Function\nx = (\n");
    FAIL() << "no syntax error";
  } catch (const SyntaxError& err) {
    EXPECT_EQ(err.number(), 1023);
    EXPECT_EQ(err.line(), 2);
    EXPECT_EQ(err.column(), 6);
  }
  EXPECT_EQ(e.LastError().number, 1023);
  EXPECT_EQ(e.LastError().line, 2);
  EXPECT_EQ(e.LastError().description, "Expected expression");
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Two", {}); }), err::kProcNotDefined);
  EXPECT_EQ(e.Run("One", {}), Variant(int16_t{1}));
  EXPECT_EQ(e.LastError().number, 0);
}

TEST(EngineTest, ARuntimeErrorKeepsTheTextsProcedures) {
  Engine e;
  EXPECT_EQ(ErrorNumberOf([&] { e.AddCode("Function Half(x) : Half = x / 2 : End Function\nx = 1 / 0\n"); }),
            automation::err::kDivisionByZero);
  EXPECT_EQ(e.LastError().line, 2);
  Variant four(int16_t{4});
  EXPECT_EQ(e.Run("Half", Args(&four, 1)), Variant(2.0));
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Half", {}); }), automation::err::kWrongArgumentCount);
}

TEST(EngineTest, EvaluatesExpressionsAtScriptLevel) {
  Engine e;
  e.AddCode("Dim greeting : greeting = \"hello\"\nFunction Sq(n) : Sq = n * n : End Function");
  EXPECT_EQ(e.Eval("greeting & \" \" & Sq(4)"), Variant("hello 16"));
  EXPECT_EQ(e.Eval("1 = 1"), Variant(true));
}

TEST(EngineTest, NamedObjectsAndTheirMembersAsGlobals) {
  Engine e;
  auto host = automation::MakeRef<automation::FunctionObject>("Host");
  int calls = 0;
  host->On("GetAppPath", [&](Args) {
    ++calls;
    return Variant("/app");
  });
  host->Value("Level", Variant(int16_t{3}));
  e.AddObject("hs", host, /*members_global=*/true);
  e.AddCode("Function Both : Both = hs.GetAppPath & \"|\" & GetAppPath() & \"|\" & Level : End Function");
  EXPECT_EQ(e.Run("Both", {}), Variant("/app|/app|3"));
  EXPECT_EQ(calls, 2);
}

TEST(EngineTest, ScriptObjectsAreAutomationObjects) {
  Engine e;
  e.AddCode(
      "Class Cell\n"
      "  Public Text\n"
      "  Private secret\n"
      "  Public Default Function Render(cls)\n"
      "    Render = \"<td class='\" & cls & \"'>\" & Text & \"</td>\"\n"
      "  End Function\n"
      "End Class\n"
      "Function MakeCell(t)\n"
      "  Set MakeCell = New Cell\n"
      "  MakeCell.Text = t\n"
      "End Function\n");
  Variant t("x");
  Variant cell = e.Run("MakeCell", Args(&t, 1));
  ASSERT_TRUE(cell.IsObject());
  EXPECT_EQ(cell.AsObject()->TypeName(), "Cell");
  EXPECT_EQ(automation::Call(cell, "Text"), Variant("x"));
  automation::Put(cell, "Text", Variant("y"));
  EXPECT_EQ(automation::Call(cell, "", "c"), Variant("<td class='c'>y</td>"));
  EXPECT_EQ(ErrorNumberOf([&] { automation::Call(cell, "secret"); }), automation::err::kMemberNotSupported);
}

TEST(EngineTest, TheBudgetStopsAScriptAndTheEngineStaysUsable) {
  Engine e;
  e.AddCode("Function Spin : Do : Loop : End Function\nFunction Fine : Fine = 7 : End Function");
  e.SetBudget(100000, 0);
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Spin", {}); }), err::kTimeout);
  EXPECT_EQ(e.LastError().number, err::kTimeout);
  EXPECT_EQ(e.Run("Fine", {}), Variant(int16_t{7}));
  // A handler does not catch it.
  e.AddCode("Function Guarded : On Error Resume Next : Do : Loop : Guarded = 1 : End Function");
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Guarded", {}); }), err::kTimeout);
  e.SetBudget(0, 50);
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Spin", {}); }), err::kTimeout);
  EXPECT_EQ(e.Run("Fine", {}), Variant(int16_t{7}));
}

// Nested repeats backtrack exponentially: the budget ends such a match too.
TEST(EngineTest, TheBudgetStopsARegularExpressionThatBacktracksWithoutEnd) {
  Engine e;
  e.AddCode(
      "Function Find(pattern, text)\n"
      "  Set r = New RegExp : r.Pattern = pattern : r.IgnoreCase = True\n"
      "  Find = r.Test(text)\n"
      "End Function");
  e.SetBudget(2000, 0);
  Variant slow[] = {Variant(R"((\w+)*(\w*+)\.com)"), Variant("a@b.444444444444444444444444444444co")};
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Find", Args(slow, 2)); }), err::kTimeout);
  Variant quick[] = {Variant(R"((\w+)*\.com)"), Variant("a@b.com")};
  EXPECT_EQ(e.Run("Find", Args(quick, 2)), Variant(true));
}

TEST(EngineTest, DeepRecursionIsAnErrorAndTheEngineStaysUsable) {
  Engine e;
  e.AddCode("Function Down(n) : Down = Down(n + 1) : End Function\nFunction Fine : Fine = 1 : End Function");
  Variant one(int16_t{1});
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Down", Args(&one, 1)); }), err::kOutOfStack);
  EXPECT_EQ(e.Run("Fine", {}), Variant(int16_t{1}));
}

TEST(EngineTest, CreateObjectGoesThroughTheFactory) {
  Engine e;
  e.AddCode("Function Make(id) : Set Make = CreateObject(id) : End Function");
  Variant id("Some.Thing");
  EXPECT_EQ(ErrorNumberOf([&] { e.Run("Make", Args(&id, 1)); }), automation::err::kCannotCreateObject);
  std::string asked;
  e.SetObjectFactory([&](const std::string& class_id) {
    asked = class_id;
    return Variant(automation::MakeRef<automation::FunctionObject>("Thing"));
  });
  Variant made = e.Run("Make", Args(&id, 1));
  EXPECT_EQ(asked, "Some.Thing");
  EXPECT_EQ(made.AsObject()->TypeName(), "Thing");
}

TEST(EngineTest, ExecuteGlobalAndEvalSeeTheScript) {
  Engine e;
  e.AddCode(
      "ExecuteGlobal \"Function Added(x) : Added = x + 1 : End Function\"\n"
      "Function UseIt(v)\n"
      "  Dim local : local = 10\n"
      "  UseIt = Eval(\"local + Added(v)\")\n"
      "  Execute \"local = local * 2\"\n"
      "  UseIt = UseIt & \"/\" & local\n"
      "End Function\n");
  Variant v(int16_t{1});
  EXPECT_EQ(e.Run("UseIt", Args(&v, 1)), Variant("12/20"));
}

TEST(EngineTest, ForEachWalksHostCollections) {
  Engine e;
  auto coll = automation::MakeRef<automation::Collection>();
  coll->Add(Variant("a"));
  coll->Add(Variant("b"), "k");
  e.AddObject("coll", coll);
  e.AddCode("Function Walk : For Each x In coll : Walk = Walk & x : Next : Walk = Walk & coll(\"k\") : End Function");
  EXPECT_EQ(e.Run("Walk", {}), Variant("abb"));
}

}  // namespace
}  // namespace corvane::script
