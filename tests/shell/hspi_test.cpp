/*
 * Drives the plug-in object by member name, as a host does, and checks the answers, their
 * automation types and the errors. Named calls go through Dispatch to a Variant that wraps the
 * same object the typed calls use, so both ways reach one instance. That object works on a
 * PluginState the tests can change between calls, while a fake host and a recording platform catch
 * what it does outside itself. Nothing here calls InitIO, so the members are exercised on a
 * plug-in that has not been started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/collection.h"
#include "support/fake_platform.h"
#include "shell/hspi.h"
#include "shell/shell_test_util.h"
#include "support/fake_host.h"

namespace corvane {
namespace {

using automation::Args;
using automation::CallKind;
using automation::Invoke;
using automation::MakeRef;
using automation::VarType;
using testing::ErrorNumberOf;
using testing::FakeHost;

class HspiTest : public ::testing::Test {
 protected:
  // Only the host object is connected; settings that a test needs are written straight into st_.
  void SetUp() override { st_.host.hs = host_.hs(); }

  // The arguments are taken by value because Args is built from a pointer and a length: the vector
  // has to stay alive until Invoke returns. The default kind lets one call reach methods and
  // readable properties alike.
  Variant Dispatch(std::string_view member, std::vector<Variant> args = {}, CallKind kind = CallKind::MethodOrGet) {
    return Invoke(plugin_, member, kind, Args(args.data(), args.size()));
  }

  testing::RecordingPlatform platform_;
  // The members from here on depend on their order: scoped_ needs platform_, object_ needs st_,
  // and plugin_ wraps object_. Destruction runs the other way, so the object goes before the state
  // it was built on.
  platform::ScopedPlatform scoped_{platform_};
  FakeHost host_;
  PluginState st_;
  Ref<hspi> object_ = MakeRef<hspi>(st_);
  Variant plugin_{object_};
};

// Vectors compare element by element, so a member that is added, renamed or moved fails here until
// the list is changed to match.
TEST_F(HspiTest, DispatchTableHasTheHostsMembersInOrder) {
  const std::vector<std::string> expected = {
      "link", "linktext", "page_title", "AccessLevel", "Capabilities", "Name", "RegisterCallback",
      "InterfaceStatus", "ConfigX10", "ShutDownX10", "InitX10", "exec", "ExecWait", "InitIO", "ShutdownIO",
      "ConfigIO", "SetIO", "IRPortType", "InitIR", "ShutDownIR", "MaxKeys", "MaxDevices", "HasOptions",
      "IRMatchSupport", "SupportsIRMatch", "MaxZones", "IsMatchable", "ConfigIR", "KeyColor", "KeyLearnable",
      "SetZone", "PlayIR", "LearnIR", "Version", "ButtonPress", "SupportsTriggerUI", "SupportsActionUI",
      "TriggerUI", "TriggerUIFormat", "ModifyTriggerUI", "CustomActionDialogUI", "ValidateTriggerUI",
      "ValidateActionUI", "SupportsConditionUI", "ConditionUI", "ConditionUIFormat", "ConditionCheck", "GenPage",
      "SelectMenu", "ActionUI", "ModifyActionUI", "ActionUIFormat", "TriggerAction", "DeviceGridAsp",
      "ProcessASP", "hsForm"};
  EXPECT_EQ(hspi::Members().Names(), expected);
  // Counts the list above, not the table, and so catches a slip made while editing both.
  EXPECT_EQ(expected.size(), 56u);
  EXPECT_EQ(object_->TypeName(), "hspi");
  EXPECT_EQ(automation::TypeName(plugin_), "hspi");
}

// One row for a member whose answer depends on neither its arguments nor the state. The width of
// the number in expected matters: int16_t and int32_t give different automation types.
struct Fixed {
  const char* member;
  size_t argc;  // the listed argument count
  Variant expected;
};

// Every fixed answer with its exact automation type.
const Fixed kFixed[] = {
    {"AccessLevel", 0, Variant(int16_t{1})},
    {"Capabilities", 0, Variant(int32_t{4})},
    {"Name", 0, Variant("Corvane")},
    {"InterfaceStatus", 0, Variant(int16_t{0})},
    {"ConfigX10", 0, Variant()},
    {"ShutDownX10", 0, Variant()},
    {"InitX10", 1, Variant("")},
    {"exec", 7, Variant()},
    {"ExecWait", 7, Variant()},
    {"SetIO", 7, Variant()},
    {"IRPortType", 0, Variant(int32_t{1})},
    {"InitIR", 1, Variant("")},
    {"ShutDownIR", 0, Variant()},
    {"MaxKeys", 0, Variant(int16_t{25})},
    {"MaxDevices", 0, Variant(int16_t{10})},
    {"HasOptions", 0, Variant(true)},
    {"IRMatchSupport", 0, Variant(true)},
    {"SupportsIRMatch", 0, Variant(true)},
    {"MaxZones", 0, Variant(int16_t{1})},
    {"IsMatchable", 1, Variant(false)},
    {"ConfigIR", 0, Variant()},
    {"KeyColor", 1, Variant(int32_t{0})},
    {"KeyLearnable", 1, Variant(true)},
    {"SetZone", 1, Variant()},
    {"PlayIR", 1, Variant()},
    {"LearnIR", 1, Variant()},
    {"Version", 0, Variant("1.2.0")},
    {"ButtonPress", 1, Variant()},
    {"SupportsTriggerUI", 0, Variant(false)},
    {"SupportsActionUI", 0, Variant(false)},
    {"TriggerUI", 1, Variant("")},
    {"TriggerUIFormat", 1, Variant("")},
    {"ModifyTriggerUI", 1, Variant()},
    {"CustomActionDialogUI", 1, Variant("")},
    {"ValidateTriggerUI", 1, Variant("")},
    {"ValidateActionUI", 1, Variant("")},
    {"SupportsConditionUI", 0, Variant(false)},
    {"ConditionUI", 1, Variant("")},
    {"ConditionUIFormat", 1, Variant("")},
    {"ConditionCheck", 1, Variant("")},
    {"ActionUI", 1, Variant("")},
    {"ModifyActionUI", 1, Variant()},
    {"ActionUIFormat", 1, Variant("")},
    {"TriggerAction", 1, Variant()},
};

TEST_F(HspiTest, FixedAnswersWithTheirTypes) {
  for (const auto& f : kFixed) {
    SCOPED_TRACE(f.member);
    // Arguments of any type are accepted and ignored: numbers where text is
    // listed, Null, an object, a text that is no number.
    std::vector<Variant> odd = {Variant("abc"), Variant::Null(), Variant(MakeRef<automation::Collection>()),
                                Variant(int32_t{-1}), Variant("x"), Variant(1.5), Variant()};
    // Takes the first argc odd values: one argument is just "abc", and seven, as for exec, use
    // them all. A row that lists more than seven would read past the end of odd, which must then
    // grow too.
    std::vector<Variant> args(odd.begin(), odd.begin() + static_cast<long>(f.argc));
    for (CallKind kind : {CallKind::MethodOrGet, CallKind::Method, CallKind::PropertyGet}) {
      Variant r = Dispatch(f.member, args, kind);
      EXPECT_EQ(r, f.expected);
      // Compared apart from the value, so that a Long 4 cannot pass where an Integer 4 is listed.
      EXPECT_EQ(r.type(), f.expected.type());
    }
    // Fewer arguments than listed are accepted too; more are not.
    EXPECT_EQ(Dispatch(f.member), f.expected);
    // One argument above the listed count: AccessLevel is called with one and exec with eight.
    std::vector<Variant> too_many(f.argc + 1, Variant(int16_t{0}));
    EXPECT_EQ(ErrorNumberOf([&] { Dispatch(f.member, too_many); }), automation::err::kWrongArgumentCount);
  }
  // The fixed answers never reach the host.
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_TRUE(platform_.message_boxes.empty());
  // None of the fixed members, InitX10 and InitIR included, may mark the plug-in as started.
  EXPECT_FALSE(st_.host.IOStarted);
}

// Calls the C++ methods without the dispatch table, so a wrong answer can be placed in the method
// or in its table entry.
TEST_F(HspiTest, TypedMembersGiveTheSameAnswers) {
  EXPECT_EQ(object_->AccessLevel(), int16_t{1});
  EXPECT_EQ(object_->Capabilities(), 4);
  EXPECT_EQ(object_->Name(), "Corvane");
  EXPECT_EQ(object_->Version(), "1.2.0");
  EXPECT_EQ(object_->MaxKeys(), 25);
  EXPECT_TRUE(object_->KeyLearnable(Variant()));
  EXPECT_EQ(object_->IsMatchable(Variant(int32_t{3})), Variant(false));
}

TEST_F(HspiTest, MemberNamesMatchWithoutCase) {
  EXPECT_EQ(Dispatch("name"), Variant("Corvane"));
  EXPECT_EQ(Dispatch("CAPABILITIES"), Variant(int32_t{4}));
  // An unknown name is an error and not an empty answer; the component test sees the same call
  // arrive as number 438.
  EXPECT_EQ(ErrorNumberOf([&] { Dispatch("NoSuchMember"); }), automation::err::kMemberNotSupported);
}

TEST_F(HspiTest, TextPropertiesStoreWhatIsPut) {
  for (const char* p : {"link", "linktext", "page_title"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Dispatch(p), Variant(""));
    automation::Put(plugin_, p, Variant(std::string(p) + " value"));
    EXPECT_EQ(Dispatch(p, {}, CallKind::PropertyGet), Variant(std::string(p) + " value"));
    automation::Put(plugin_, p, Variant(int32_t{42}));  // stored as text
    EXPECT_EQ(Dispatch(p), Variant("42"));
    // A put takes the new value alone, so an index in front of it makes one argument too many.
    EXPECT_EQ(ErrorNumberOf([&] { Dispatch(p, {Variant(int16_t{1}), Variant("v")}, CallKind::PropertyPut); }),
              automation::err::kWrongArgumentCount);
  }
  // Each object keeps its own values.
  hspi other(st_);
  // Built on the same st_ as object_, so an empty link shows that the texts live in the object and
  // not in the shared state.
  EXPECT_EQ(other.link(), "");
  EXPECT_EQ(object_->link(), "42");
  // Read-only members take no put.
  EXPECT_EQ(ErrorNumberOf([&] { automation::Put(plugin_, "Version", Variant("9")); }),
            automation::err::kWrongArgumentCount);
}

TEST_F(HspiTest, GenPageAnswersEmptyTextForAnyArgument) {
  // The type is checked as well, so that a number passed in cannot come back as anything but text.
  for (Variant lnk : {Variant("x"), Variant(""), Variant(int32_t{5})}) {
    Variant r = Dispatch("GenPage", {lnk});
    EXPECT_EQ(r, Variant(""));
    EXPECT_EQ(r.type(), VarType::String);
  }
}

TEST_F(HspiTest, SelectMenuOpensThePageOnlyForItsOwnEntry) {
  st_.settings.WebServerUrl = "http://box:8080";
  // Unlike member names, the menu entry is matched with case: the lower-case text starts nothing.
  // The answer is Empty either way, so only the recorded start tells the two calls apart.
  EXPECT_EQ(Dispatch("SelectMenu", {Variant("device grid")}), Variant());
  EXPECT_TRUE(platform_.started.empty());
  EXPECT_EQ(Dispatch("SelectMenu", {Variant("Device Grid")}), Variant());
  // The page path is appended to WebServerUrl with backslashes, and the test holds that exact
  // text.
  EXPECT_EQ(platform_.started,
            (std::vector<std::pair<std::string, std::string>>{{"Iexplore", "http://box:8080\\Corvane\\Corvane.asp"}}));
}

// Leads to the same program and page as the menu entry, but without any argument to match.
TEST_F(HspiTest, ConfigIOOpensTheDevicePage) {
  st_.settings.WebServerUrl = "http://localhost:80";
  EXPECT_EQ(Dispatch("ConfigIO"), Variant());
  EXPECT_EQ(platform_.started, (std::vector<std::pair<std::string, std::string>>{
                                   {"Iexplore", "http://localhost:80\\Corvane\\Corvane.asp"}}));
}

TEST_F(HspiTest, HsFormReadsAPostedField) {
  Variant request = testing::MakeRequest({}, {{"Save", "yes"}});
  EXPECT_EQ(Dispatch("hsForm", {request, Variant("Save")}), Variant("yes"));
  // Switched between two calls on the same object: the posted field must read the same with the
  // flag set.
  st_.host.HostV2 = true;
  EXPECT_EQ(Dispatch("hsForm", {request, Variant("Save")}), Variant("yes"));
}

}  // namespace
}  // namespace corvane
