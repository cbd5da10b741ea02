// The one factory of platform objects.
#include "platform/create_object.h"

#include <gtest/gtest.h>

#include "automation/dispatch.h"
#include "platform_test_util.h"

namespace corvane::platform {
namespace {

using automation::Variant;
using testing::ErrorNumberOf;
using testing::ErrorTextOf;

TEST(CreateObjectTest, MakesEveryStandInByClassId) {
  struct Case {
    const char* class_id;
    const char* type_name;
  } cases[] = {
      {"Scripting.FileSystemObject", "FileSystemObject"},
      {"scripting.filesystemobject", "FileSystemObject"},
      {"Scripting.Dictionary", "Dictionary"},
      {"WScript.Shell", "IWshShell3"},
      {"WSCRIPT.SHELL", "IWshShell3"},
      {"ADODB.Recordset", "Recordset"},
  };
  for (const auto& c : cases) {
    Variant o = CreateObject(c.class_id);
    ASSERT_TRUE(o.IsObject()) << c.class_id;
    EXPECT_EQ(automation::TypeName(o), c.type_name) << c.class_id;
  }
  // Every call makes a new object.
  EXPECT_NE(CreateObject("Scripting.Dictionary").AsObject(), CreateObject("Scripting.Dictionary").AsObject());
}

TEST(CreateObjectTest, UnknownClassesCannotBeCreated) {
  for (const char* id : {"MSScriptControl.ScriptControl", "ADODB.Connection", "Scripting", "", "Scripting.Dictionary "}) {
    EXPECT_EQ(ErrorNumberOf([&] { CreateObject(id); }), automation::err::kCannotCreateObject) << id;
  }
  EXPECT_EQ(ErrorTextOf([] { CreateObject("No.Such"); }), "ActiveX component can't create object");
}

TEST(CreateObjectTest, OtherLayersAddClasses) {
  RegisterObjectClass("Corvane.TestThing", [] { return automation::MakeRef<automation::FunctionObject>("TestThing"); });
  EXPECT_EQ(automation::TypeName(CreateObject("corvane.testthing")), "TestThing");
}

}  // namespace
}  // namespace corvane::platform
