// The mochad back-end against a fake daemon on loopback: commands out, traffic
// in, and a daemon that is absent, drops the connection or locks up.
#include "host/backends/mochad_backend.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "host/backends/fake_mochad.h"
#include "host/backends/loop_util.h"

namespace corvane::host::backends {
namespace {

using namespace std::chrono_literals;
using testing::FakeMochad;
using testing::RunFor;
using testing::RunUntil;

// Keeps what the backend reports in order of arrival, so tests can count and index the callbacks.
// A connection entry is added per ConnectionChanged call, which makes a loss and the reconnection
// after it two entries.
struct Recorder : BackendListener {
  std::vector<X10Event> heard;
  std::vector<std::string> connection;  // "up: ..." / "down: ..."
  std::vector<std::string> notes;
  std::vector<std::string> status_when_down;
  const DeviceBackend* backend = nullptr;

  void Heard(const X10Event& e) override { heard.push_back(e); }
  void ConnectionChanged(bool connected, const std::string& text) override {
    connection.push_back((connected ? "up: " : "down: ") + text);
    // The status is read inside the callback, so the wait it names belongs to this loss and not to
    // a later one. The pointer is null until StartBackend sets it.
    if (!connected && backend) status_when_down.push_back(backend->Status());
  }
  void Note(const std::string& text) override { notes.push_back(text); }
};

// Waits short enough for a test: repeated failures are followed by 0.1, 0.2, 0.4 and then 0.4 s
// again. The answer timeout of 300 ms turns up as 0.3 s in the lock-up text that a test expects,
// so the two change together.
MochadBackendSettings Fast(uint16_t port) {
  MochadBackendSettings s;
  s.connection.host = "127.0.0.1";
  s.connection.port = port;
  s.connection.connect_timeout = 2s;
  s.connection.answer_timeout = 300ms;
  s.connection.retry_min = 100ms;
  s.connection.retry_max = 400ms;
  return s;
}

SwitchOrder Order(std::string code, ModuleState before, ModuleState after, bool lamp = true) {
  return {std::move(code), before, after, lamp, {}};
}

class MochadBackendTest : public ::testing::Test {
 protected:
  void StartBackend(MochadBackendSettings settings) {
    backend_ = std::make_unique<MochadBackend>(io_, std::move(settings), recorder_);
    recorder_.backend = backend_.get();
    backend_->Start();
  }
  // Returns once the daemon has its first line, which means that the connection is up and
  // received() already holds one entry. A failed ASSERT here leaves this helper but not the test
  // that called it.
  void Connect() {
    StartBackend(Fast(daemon_.port()));
    ASSERT_TRUE(RunUntil(io_, [&] { return !daemon_.received().empty(); }));
  }
  void TearDown() override {
    if (backend_) backend_->Stop();
  }

  // Members are destroyed in reverse order, so the backend goes first, while the loop and the
  // recorder it works with still exist.
  boost::asio::io_context io_;
  FakeMochad daemon_{io_};
  Recorder recorder_;
  std::unique_ptr<MochadBackend> backend_;
};

TEST_F(MochadBackendTest, ConnectsAndTurnsOffRadioRepeatsFirst) {
  Connect();
  EXPECT_EQ(daemon_.received(), std::vector<std::string>{"rftopl 0"});
  EXPECT_EQ(recorder_.connection, std::vector<std::string>{"up: Connected to mochad at 127.0.0.1:" +
                                                           std::to_string(daemon_.port())});
  EXPECT_NE(backend_->Status().find(": connected since "), std::string::npos) << backend_->Status();
  EXPECT_FALSE(backend_->KeepsListedStates());
}

TEST_F(MochadBackendTest, SendsCommandsAndSkipsTheirEchoes) {
  Connect();
  EXPECT_TRUE(backend_->Send(Order("A1", ModuleState::Off(), ModuleState::On())).sent);
  // The lower-case code goes out as B12, and half of the 31 dim steps is 15.5, rounded to 16.
  EXPECT_TRUE(backend_->Send(Order("b12", ModuleState::On(), ModuleState::Dimmed(50))).sent);
  EXPECT_TRUE(backend_->Send(Order("C3", ModuleState::Unknown(), ModuleState::Off(), false)).sent);
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 4; }));
  EXPECT_EQ(daemon_.received(), (std::vector<std::string>{"rftopl 0", "pl A1 on", "pl B12 dim 16", "pl C3 off"}));
  // An empty list proves something only after the echoes have had time to arrive.
  RunFor(io_, 200ms);
  EXPECT_TRUE(recorder_.heard.empty()) << "the host's own commands came back as news";
  EXPECT_EQ(recorder_.connection.size(), 1u) << "an answered command is no lock-up";
}

// Five lines make three events: the two HouseUnit lines without a function only set the address
// for the function line that follows. The Tx lines count as news because this backend sent no
// command they could be the echo of.
TEST_F(MochadBackendTest, WallSwitchesRemotesAndOtherClientsAreNews) {
  Connect();
  daemon_.Report("Rx PL HouseUnit: A2");
  daemon_.Report("Rx PL House: A Func: Off");
  daemon_.Report("Rx RF HouseUnit: B5 Func: On");
  daemon_.Report("Tx PL HouseUnit: C1");  // another client of the daemon
  daemon_.Report("Tx PL House: C Func: Dim(8)");
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.heard.size() == 3; }));
  EXPECT_EQ(recorder_.heard[0].house, 'A');
  EXPECT_EQ(recorder_.heard[0].units, std::vector<int>{2});
  EXPECT_EQ(recorder_.heard[0].function, X10Function::kOff);
  EXPECT_EQ(recorder_.heard[1].house, 'B');
  EXPECT_EQ(recorder_.heard[1].units, std::vector<int>{5});
  EXPECT_TRUE(recorder_.heard[1].radio);
  EXPECT_EQ(recorder_.heard[2].house, 'C');
  EXPECT_EQ(recorder_.heard[2].function, X10Function::kDim);
  EXPECT_EQ(recorder_.heard[2].steps, 8);
  EXPECT_TRUE(recorder_.heard[2].transmitted);
}

TEST_F(MochadBackendTest, RefusesCodesTheDaemonWouldMisreadAndNotesEachOnce) {
  Connect();
  // Five refusals but four notes, since A17 comes twice. The caller still gets the reason in the
  // result the second time.
  for (const char* code : {"A17", "A17", "A0", "P99", "A"}) {
    SendResult r = backend_->Send(Order(code, ModuleState::Off(), ModuleState::On()));
    EXPECT_FALSE(r.sent) << code;
    EXPECT_FALSE(r.why.empty()) << code;
  }
  EXPECT_EQ(recorder_.notes.size(), 4u);
  EXPECT_EQ(recorder_.notes[0].rfind("A17 is never sent to mochad: ", 0), 0u) << recorder_.notes[0];
  RunFor(io_, 100ms);
  EXPECT_EQ(daemon_.received(), std::vector<std::string>{"rftopl 0"});
}

TEST_F(MochadBackendTest, ADaemonThatIsNotThereIsTriedAgainAndNotedOnce) {
  const uint16_t port = daemon_.port();
  daemon_.GoAway();
  StartBackend(Fast(port));
  // The loop has not run since Start, so there is no connection yet, and the order is refused
  // rather than kept for later.
  EXPECT_FALSE(backend_->Send(Order("A1", ModuleState::Off(), ModuleState::On())).sent);
  // Several tries (0.1 s, 0.2 s, 0.4 s apart), one note.
  RunFor(io_, 900ms);
  // The tries fall at about 0, 0.1, 0.3 and 0.7 s, so the list would hold four entries if each
  // failure were reported.
  ASSERT_EQ(recorder_.connection.size(), 1u);
  EXPECT_EQ(recorder_.connection[0].rfind("down: Cannot connect to mochad at 127.0.0.1:", 0), 0u)
      << recorder_.connection[0];
  EXPECT_NE(backend_->Status().find("not connected (Connection refused), next try in "), std::string::npos)
      << backend_->Status();
  SendResult r = backend_->Send(Order("A1", ModuleState::Off(), ModuleState::On()));
  EXPECT_FALSE(r.sent);
  EXPECT_NE(r.why.find("not connected"), std::string::npos) << r.why;

  daemon_.Listen();
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.connection.size() == 2; }));
  EXPECT_EQ(recorder_.connection[1].rfind("up: Connected", 0), 0u);
  ASSERT_TRUE(RunUntil(io_, [&] { return !daemon_.received().empty(); }));
  EXPECT_EQ(daemon_.received()[0], "rftopl 0");
}

TEST_F(MochadBackendTest, ADroppedConnectionIsMadeAgain) {
  Connect();
  daemon_.Report("Rx PL HouseUnit: D4");  // half a command, lost with the connection
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.clients() == 1; }));
  // Gives the backend time to read the address before the drop; otherwise there would be nothing
  // to forget.
  RunFor(io_, 50ms);
  daemon_.DropClients();
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.connection.size() == 3; }));
  EXPECT_EQ(recorder_.connection[1].rfind("down: Lost the connection to mochad at 127.0.0.1:", 0), 0u)
      << recorder_.connection[1];
  EXPECT_NE(recorder_.connection[1].find("the daemon closed the connection"), std::string::npos);
  EXPECT_EQ(recorder_.connection[2].rfind("up: ", 0), 0u);
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 2; }));
  EXPECT_EQ(daemon_.received()[1], "rftopl 0");
  // A function reaches the units addressed before it, so this would be heard as D4 on if the
  // address had outlived its connection.
  daemon_.Report("Rx PL House: D Func: On");
  RunFor(io_, 100ms);
  EXPECT_TRUE(recorder_.heard.empty()) << "an address from the old connection was kept";
}

TEST_F(MochadBackendTest, ALockedUpDaemonIsFoundAtTheNextCommand) {
  Connect();
  daemon_.LockUp(true);
  // The send succeeds because the connection is still open; the missing answer shows the lock-up
  // 0.3 s later.
  EXPECT_TRUE(backend_->Send(Order("A1", ModuleState::Off(), ModuleState::On())).sent);
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.connection.size() == 2; }));
  EXPECT_NE(recorder_.connection[1].find("no answer within 0.3 s: the daemon seems locked up"), std::string::npos)
      << recorder_.connection[1];
  daemon_.LockUp(false);
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.connection.size() == 3; }));
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.connections() == 2; }));
  EXPECT_TRUE(backend_->Send(Order("A1", ModuleState::Off(), ModuleState::On())).sent);
  // The order sent during the lock-up is not among the received lines: they are rftopl 0 from the
  // two connections and then this command.
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.received().size() == 3; }));
  EXPECT_EQ(daemon_.received()[2], "pl A1 on");
}

TEST_F(MochadBackendTest, ADaemonThatDropsEveryConnectionIsTriedLessAndLessOften) {
  daemon_.CloseOnAccept(true);
  StartBackend(Fast(daemon_.port()));
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.status_when_down.size() == 4; }));
  std::vector<std::string> waits;
  // substr throws if the phrase is missing, as find then returns npos.
  for (const auto& s : recorder_.status_when_down) waits.push_back(s.substr(s.find("next try in ")));
  EXPECT_EQ(waits, (std::vector<std::string>{"next try in 0.1 s", "next try in 0.2 s", "next try in 0.4 s",
                                             "next try in 0.4 s"}));
  // A line and then a drop is no recovery (a daemon that greets and drops
  // would be tried in a loop); a connection that lasted is.
  daemon_.CloseOnAccept(false);
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.clients() == 1; }));
  daemon_.Report("Rx PL HouseUnit: A1");
  RunFor(io_, 50ms);
  // This connection lasted about 50 ms and carried a line, yet the wait stays at its 0.4 s limit.
  daemon_.DropClients();
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.status_when_down.size() == 5; }));
  EXPECT_NE(recorder_.status_when_down[4].find("next try in 0.4 s"), std::string::npos) << recorder_.status_when_down[4];
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.clients() == 1; }));
  // Longer than the longest wait of 400 ms, and enough to bring the next wait back to 0.1 s.
  RunFor(io_, 450ms);
  daemon_.DropClients();
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.status_when_down.size() == 6; }));
  EXPECT_NE(recorder_.status_when_down[5].find("next try in 0.1 s"), std::string::npos) << recorder_.status_when_down[5];
}

TEST_F(MochadBackendTest, ALineTooLongIsNoProtocol) {
  Connect();
  // No newline is sent, so the limit has to work on an unfinished line, or the buffer would go on
  // growing.
  daemon_.SendRaw(std::string(MochadClient::kMaxLine + 10, 'x'));
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.connection.size() == 2; }));
  EXPECT_NE(recorder_.connection[1].find("a line longer than 1024 bytes"), std::string::npos);
  ASSERT_TRUE(RunUntil(io_, [&] { return recorder_.connection.size() == 3; }));
}

TEST_F(MochadBackendTest, StopEndsTheConnectionAndTheTries) {
  Connect();
  backend_->Stop();
  ASSERT_TRUE(RunUntil(io_, [&] { return daemon_.clients() == 1; }));
  // Three times the shortest wait, so a try still planned after Stop would show up as a second
  // connection. Stop itself is not reported, and TearDown calls it again, so it has to bear a
  // second call.
  RunFor(io_, 300ms);
  EXPECT_EQ(daemon_.connections(), 1);
  EXPECT_EQ(recorder_.connection.size(), 1u);
  EXPECT_FALSE(backend_->Send(Order("A1", ModuleState::Off(), ModuleState::On())).sent);
}

}  // namespace
}  // namespace corvane::host::backends
