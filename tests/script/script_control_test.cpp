// The script control's contract: each member, the time-out, a syntax
// error's line, arguments by reference through Run, and the error object.
#include "script/script_control.h"

#include <gtest/gtest.h>

#include <string>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform/platform.h"
#include "script/syntax_error.h"
#include "support/errors.h"
#include "support/fake_platform.h"

namespace corvane::script {
namespace {

using automation::Args;
using automation::Call;
using automation::CallKind;
using automation::FunctionObject;
using automation::MakeRef;
using automation::Put;
using automation::Variant;
using corvane::testing::ErrorNumberOf;
using corvane::testing::ErrorTextOf;

Variant NewControl() {
  Variant c(NewScriptControl());
  Put(c, "Language", "VBScript");
  return c;
}

Variant Host() {
  auto hs = MakeRef<FunctionObject>("HomeSeer");
  hs->On("GetAppPath", [](Args) { return Variant("/site"); });
  return Variant(hs);
}

TEST(ScriptControlTest, LanguageIsVBScriptOnly) {
  Variant c(NewScriptControl());
  EXPECT_EQ(Call(c, "Language").ToString(), "");
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "AddCode", "x = 1"); }), 5);  // no language yet
  EXPECT_EQ(ErrorNumberOf([&] { Put(c, "Language", "JScript"); }), 5);
  Put(c, "Language", "vbscript");
  EXPECT_EQ(Call(c, "Language").ToString(), "VBScript");
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "AddCode", "x = 1"); }), 0);
}

TEST(ScriptControlTest, AddObjectWithAndWithoutItsMembers) {
  Variant c = NewControl();
  auto other = MakeRef<FunctionObject>("Other");
  other->On("Width", [](Args) { return Variant(int32_t{7}); });
  Call(c, "AddObject", "hs", Host(), true);
  Call(c, "AddObject", "other", Variant(other));
  Call(c, "AddCode",
       "Function Both() : Both = GetAppPath() & \"|\" & hs.GetAppPath() & \"|\" & other.Width : End Function\r\n"
       "Function Bare() : Bare = IsEmpty(Width) : End Function");
  EXPECT_EQ(Call(c, "Run", "Both").ToString(), "/site|/site|7");
  EXPECT_TRUE(Call(c, "Run", "Bare").ToBool());  // no global Width without its members
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "AddObject", "HS", Host(), true); }), 457);
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "AddObject", "x", "not an object"); }), 424);
}

TEST(ScriptControlTest, ASyntaxErrorNamesItsLineAndAddsNothing) {
  Variant c = NewControl();
  Call(c, "AddCode", "Function Kept() : Kept = 1 : End Function");
  std::string text;
  int32_t number = 0;
  try {
    Call(c, "AddCode", "Function Lost() : Lost = 2 : End Function\r\nx = 1\r\ny = = 2\r\n");
  } catch (const automation::Error& e) {
    number = e.number();
    text = e.description();
  }
  EXPECT_EQ(number, err::kExpectedExpression);
  EXPECT_EQ(text, "Expected expression (line 3)");
  Variant error = Call(c, "Error");
  EXPECT_EQ(Call(error, "Number").ToLong(), err::kExpectedExpression);
  EXPECT_EQ(Call(error, "Line").ToLong(), 3);
  EXPECT_EQ(Call(error, "Description").ToString(), "Expected expression");
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "Run", "Lost"); }), err::kProcNotDefined);
  EXPECT_EQ(Call(c, "Run", "Kept").ToLong(), 1);
  EXPECT_EQ(Call(Call(c, "Error"), "Number").ToLong(), 0);  // the last call succeeded
}

TEST(ScriptControlTest, RunPassesArgumentsByReferenceAndReturnsTheResult) {
  Variant c = NewControl();
  Call(c, "AddCode",
       "Function Twice(n)\r\n  n = n * 2\r\n  Twice = n + 1\r\nEnd Function\r\n"
       "Sub Keep(ByVal n)\r\n  n = 0\r\nEnd Sub\r\n"
       "Sub Fail()\r\n  x = 1\r\n  Err.Raise 9\r\nEnd Sub\r\n");
  Variant args[] = {Variant("Twice"), Variant(int32_t{21})};
  EXPECT_EQ(automation::Invoke(c, "Run", CallKind::Method, Args(args, 2)).ToLong(), 43);
  EXPECT_EQ(args[1].ToLong(), 42);
  Variant keep[] = {Variant("keep"), Variant(int32_t{5})};
  automation::Invoke(c, "Run", CallKind::Method, Args(keep, 2));
  EXPECT_EQ(keep[1].ToLong(), 5);
  EXPECT_EQ(ErrorTextOf([&] { Call(c, "Run", "Fail"); }), "Subscript out of range (line 10)");
  EXPECT_EQ(Call(Call(c, "Error"), "Line").ToLong(), 10);
  Call(Call(c, "Error"), "Clear");
  EXPECT_EQ(Call(Call(c, "Error"), "Number").ToLong(), 0);
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "Run", "Missing"); }), err::kProcNotDefined);
}

TEST(ScriptControlTest, TimeoutStopsALongCallAndTheNextCallRunsNormally) {
  Variant c = NewControl();
  EXPECT_EQ(Call(c, "Timeout").ToLong(), 10000);
  Put(c, "Timeout", int32_t{150});
  Call(c, "AddCode", "Dim n\r\nSub Spin()\r\n  Do\r\n    n = n + 1\r\n  Loop\r\nEnd Sub\r\nFunction One() : One = 1 : End Function");
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "Run", "Spin"); }), err::kTimeout);
  EXPECT_EQ(Call(c, "Run", "One").ToLong(), 1);
  // Code of AddCode that runs at once is held to the same limit.
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "AddCode", "Do\r\nLoop"); }), err::kTimeout);
  EXPECT_EQ(Call(c, "Eval", "One() + 1").ToLong(), 2);
  Put(c, "Timeout", int32_t{-1});
  EXPECT_EQ(Call(c, "Timeout").ToLong(), -1);
}

TEST(ScriptControlTest, MsgBoxGoesToThePlatformUnlessUIIsDisallowed) {
  corvane::testing::RecordingPlatform recording;
  platform::ScopedPlatform scoped(recording);
  Variant c = NewControl();
  EXPECT_TRUE(Call(c, "AllowUI").ToBool());
  Call(c, "AddCode", "Sub Say() : MsgBox \"Hello\", 0, \"Site\" : End Sub\r\nSub Plain() : MsgBox 42 : End Sub");
  Call(c, "Run", "Say");
  Call(c, "Run", "Plain");
  ASSERT_EQ(recording.message_boxes.size(), 2u);
  EXPECT_EQ(recording.message_boxes[0], (std::pair<std::string, std::string>{"Hello", "Site"}));
  EXPECT_EQ(recording.message_boxes[1], (std::pair<std::string, std::string>{"42", "VBScript"}));
  Put(c, "AllowUI", false);
  EXPECT_EQ(ErrorNumberOf([&] { Call(c, "Run", "Say"); }), 70);
  EXPECT_EQ(recording.message_boxes.size(), 2u);
}

TEST(ScriptControlTest, EvalExecuteStatementAndReset) {
  Variant c = NewControl();
  Call(c, "AddObject", "hs", Host(), true);
  Call(c, "ExecuteStatement", "Dim total : total = 40");
  EXPECT_EQ(Call(c, "Eval", "total + 2").ToLong(), 42);
  Call(c, "Reset");
  EXPECT_EQ(Call(c, "Language").ToString(), "VBScript");
  EXPECT_TRUE(Call(c, "Eval", "IsEmpty(total)").ToBool());
  Call(c, "AddObject", "hs", Host(), true);  // the name is free again
  EXPECT_EQ(Call(c, "Eval", "GetAppPath()").ToString(), "/site");
}

TEST(ScriptControlTest, CreateObjectMakesOneAndScriptsCreateObjectsThroughThePlatform) {
  RegisterScriptControl();
  Variant c = platform::CreateObject("msscriptcontrol.scriptcontrol");
  EXPECT_EQ(automation::TypeName(c), "ScriptControl");
  Put(c, "Language", "VBScript");
  Call(c, "AddCode", "Function Count() : Set d = CreateObject(\"Scripting.Dictionary\") : d.Add 1, 2 : Count = d.Count : End Function");
  EXPECT_EQ(Call(c, "Run", "Count").ToLong(), 1);
}

}  // namespace
}  // namespace corvane::script
