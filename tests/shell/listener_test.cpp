/*
 * Drives the CommAndTimer object by member name, the way a host would, and checks how its HSEvent
 * method sorts events by the type in element 0 of the event array. Bit 4 puts the whole array into
 * changeLog; failing that, bit 32 raises PropertiesRefreshNeeded. The listener works on the
 * PluginState it was made with, so the tests read results from that state and from the log kept by
 * FakeHost. The queue has to be opened with Restart before status events can be stored. The
 * LoadListener tests at the end cover the step that creates the object and registers it with the
 * host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/listener.h"
#include "shell/shell_test_util.h"
#include "support/fake_host.h"

namespace corvane {
namespace {

using automation::Array;
using automation::Call;
using automation::MakeRef;
using testing::ErrorNumberOf;
using testing::FakeHost;
using testing::LogEntry;
using testing::Of;

class ListenerTest : public ::testing::Test {
 protected:
  // The listener is already built on st_ when this runs and sees the host and queue set here.
  // Without Restart there is no queue, and status changes end in a logged error.
  void SetUp() override {
    st_.host.hs = host_.hs();
    st_.changeLog.Restart();
  }
  Variant Parms(std::vector<Variant> elements) { return Variant(Array::Of(std::move(elements))); }
  void Send(const Variant& parms) { Call(listener_, "HSEvent", parms); }

  FakeHost host_;
  PluginState st_;
  Variant listener_{MakeRef<CommAndTimer>(st_)};
};

// One event with its expected effects; queued and refresh_needed are not both true in any case,
// because the status bit is tested first and ends the choice.
struct EventCase {
  const char* name;
  Variant parms;
  bool queued;
  bool refresh_needed;
  std::vector<LogEntry> log;
};

TEST_F(ListenerTest, EventTypesAreSortedByTheirBits) {
  // 36 is 32 + 4, so both bits are set and the status branch wins: one queue entry, no flag. 5 is
  // 4 + 1 and still queues, and 40 is 32 + 8 and still raises the flag. The type is converted to
  // an integer first, so 4.4 acts as 4 and the text "32" as 32.
  const std::vector<EventCase> cases = {
      {"status change", Of({int32_t{4}, "1", "A", int32_t{2}}), true, false, {}},
      {"configuration change", Of({int32_t{32}}), false, true, {}},
      {"both: only queued", Of({int32_t{36}, "5", "B", int32_t{3}}), true, false, {}},
      {"other type", Of({int32_t{1}, "x"}), false, false, {}},
      {"no bits", Of({int32_t{0}}), false, false, {}},
      {"status among others", Of({int32_t{5}}), true, false, {}},
      {"configuration among others", Of({int32_t{40}}), false, true, {}},
      {"type as Integer", Of({int16_t{4}}), true, false, {}},
      {"type as numeric text", Of({"32"}), false, true, {}},
      {"type rounded to 4", Of({4.4}), true, false, {}},
      {"Empty type is 0", Of({Variant()}), false, false, {}},
      // A type that cannot be read fails the first test, which counts as true.
      {"text type", Of({"abc", "1", "A"}), true, false, {{"Corvane", "HSEvent Line 10 Type mismatch"}}},
      {"Null type", Of({Variant::Null()}), true, false, {{"Corvane", "HSEvent Line 10 Invalid use of Null"}}},
      {"no element 0", Of({}), true, false, {{"Corvane", "HSEvent Line 10 Subscript out of range"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host and state for each case, since a raised flag or a queued entry would otherwise
    // carry over into the next one.
    FakeHost host;
    PluginState st;
    st.host.hs = host.hs();
    st.changeLog.Restart();
    Variant listener(MakeRef<CommAndTimer>(st));
    // The result is Empty even for a type that cannot be read: HSEvent logs its errors and does
    // not pass them to the sender.
    EXPECT_TRUE(Call(listener, "HSEvent", c.parms).IsEmpty());
    // Must be an ASSERT: it leaves the test before Item(1) is read from an empty queue. Items
    // count from 1.
    ASSERT_EQ(st.changeLog.entries()->Count(), c.queued ? 1 : 0);
    if (c.queued) {
      EXPECT_EQ(st.changeLog.entries()->Item(1), c.parms);  // the whole array, as one entry
    }
    EXPECT_EQ(st.settings.PropertiesRefreshNeeded, c.refresh_needed);
    EXPECT_EQ(host.log, c.log);
    EXPECT_TRUE(host.calls.size() == c.log.size());  // only the log entries reach the host
  }
}

TEST_F(ListenerTest, StatusChangesQueueInArrivalOrder) {
  Variant first = Parms({int32_t{4}, "1", "A", int32_t{2}});
  Variant second = Parms({int32_t{4}, "2", "A", int32_t{3}});
  Send(first);
  // A configuration change between the two status changes takes no place in the queue, so the
  // second one is still item 2.
  Send(Parms({int32_t{32}}));
  Send(second);
  ASSERT_EQ(st_.changeLog.entries()->Count(), 2);
  EXPECT_EQ(st_.changeLog.entries()->Item(1), first);
  EXPECT_EQ(st_.changeLog.entries()->Item(2), second);
  EXPECT_TRUE(st_.settings.PropertiesRefreshNeeded);
}

TEST_F(ListenerTest, QueuedEntriesKeepTheirValuesWhenTheSenderChangesItsArray) {
  Variant parms = Parms({int32_t{4}, "1", "A", int32_t{2}});
  Send(parms);
  // Index 3 is the last of the four elements. The sender's array now ends in 3, while the queued
  // entry must still end in 2.
  parms.MutableArray().At({3}) = Variant(int32_t{3});
  EXPECT_EQ(st_.changeLog.entries()->Item(1), Parms({int32_t{4}, "1", "A", int32_t{2}}));
}

TEST_F(ListenerTest, WithoutAQueueStatusChangesAreLoggedAndDropped) {
  st_.changeLog.Close();  // after ShutdownIO
  Send(Parms({int32_t{4}, "1", "A", int32_t{2}}));
  // The type was readable, so the error comes from step 20, where the entry is added, and not from
  // step 10, where the type is tested.
  EXPECT_EQ(host_.log, (std::vector<LogEntry>{{"Corvane", "HSEvent Line 20 Object variable not set"}}));
  EXPECT_FALSE(st_.changeLog.entries());
  // A configuration change still raises the flag.
  Send(Parms({int32_t{32}}));
  EXPECT_TRUE(st_.settings.PropertiesRefreshNeeded);
  // Still the one entry from before: the configuration branch does not touch the queue, so a
  // closed queue does not disturb it.
  EXPECT_EQ(host_.log.size(), 1u);
}

// A wrong argument count or an unknown member name is raised to the caller, unlike errors inside
// HSEvent, which end up in the log.
TEST_F(ListenerTest, TakesExactlyOneArgument) {
  EXPECT_EQ(ErrorNumberOf([&] {
              automation::Invoke(listener_, "HSEvent", automation::CallKind::Method, automation::Args());
            }),
            automation::err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] { Call(listener_, "HSEvent", Parms({int32_t{4}}), 1); }),
            automation::err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] { Call(listener_, "Form_Load"); }), automation::err::kMemberNotSupported);
  EXPECT_EQ(automation::TypeName(listener_), "Form1");
}

TEST(LoadListener, RegistersOnceForStatusAndConfigurationChanges) {
  FakeHost host;
  PluginState st;
  st.host.hs = host.hs();
  st.changeLog.Restart();
  LoadListener(st);
  // The second call finds the listener already in the state and leaves it alone. A second
  // registration would make the host deliver each event twice.
  LoadListener(st);
  ASSERT_TRUE(st.listener.CommAndTimer);
  EXPECT_EQ(host.calls, std::vector<std::string>{"RegisterEventCB"});
  ASSERT_EQ(host.listeners.size(), 1u);
  // The mask is 32 + 4, the same two bits that HSEvent tests.
  EXPECT_EQ(host.listeners[0].first, 36);
  EXPECT_EQ(host.listeners[0].second, Variant(st.listener.CommAndTimer));

  // The host's events now reach the queue; types outside the mask never come.
  host.RaiseStatusChange("7", "C", 2);
  host.RaiseEvent({Variant(int32_t{1})});
  host.RaiseEvent({Variant(int32_t{32})});
  // Of the three events, type 1 is held back by the mask and type 32 only raises the flag, which
  // leaves the status change as the single entry.
  ASSERT_EQ(st.changeLog.entries()->Count(), 1);
  EXPECT_EQ(st.changeLog.entries()->Item(1), Of({int32_t{4}, "7", "C", int32_t{2}}));
  EXPECT_TRUE(st.settings.PropertiesRefreshNeeded);
}

// Without a host the registration error cannot be logged either, so it leaves LoadListener. The
// listener is stored in the state before that point and stays there.
TEST(LoadListener, AFailedRegistrationWithoutHostGoesToTheCaller) {
  PluginState st;
  EXPECT_NE(ErrorNumberOf([&] { LoadListener(st); }), 0);
  EXPECT_TRUE(st.listener.CommAndTimer);  // loaded even so
}

}  // namespace
}  // namespace corvane
