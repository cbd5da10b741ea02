/*
 * Keeps one TCP connection to the daemon going through a chain of asynchronous steps: Connect
 * looks up the host and connects, Opened starts the read loop and tells the owner, and queued
 * lines are written one at a time. Errors and timeouts end in Fail, which closes everything and
 * sets the retry timer that leads back to Connect. Each completion carries the number of its
 * attempt and does nothing once that number is out of date. Apart from the atomic `connected`, the
 * state has no lock and belongs to the loop's thread.
 */
#include "host/backends/mochad_client.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <deque>

#include "host/backends/status_text.h"

namespace corvane::host::backends {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Held by shared_ptr because pending completions hold one too: it can outlive the MochadClient
// until the last of them has run.
struct MochadClient::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io_context, MochadSettings s, Handlers h)
      : io(io_context),
        settings(std::move(s)),
        handlers(std::move(h)),
        resolver(io),
        socket(io),
        connect_timer(io),
        answer_timer(io),
        retry_timer(io),
        input(kMaxLine),
        backoff(settings.retry_min) {}

  struct Outgoing {
    std::string text;
    bool expect_answer;
  };

  asio::io_context& io;
  MochadSettings settings;
  Handlers handlers;
  tcp::resolver resolver;
  tcp::socket socket;
  asio::steady_timer connect_timer;
  asio::steady_timer answer_timer;
  asio::steady_timer retry_timer;
  asio::streambuf input;
  // The front is the line being written and stays there until its write completes; push_back
  // leaves its buffer valid.
  std::deque<Outgoing> output;
  bool writing = false;
  bool awaiting_answer = false;
  std::atomic<bool> connected = false;  // also read by other threads
  bool stopped = true;
  unsigned attempt = 0;  // completions of an earlier attempt are stale
  std::chrono::milliseconds backoff;
  std::string last_failure;
  std::string connected_at;
  Clock::time_point opened_at{};
  Clock::time_point next_try{};

  void Connect() {
    const unsigned current = ++attempt;
    auto self = shared_from_this();
    // One deadline covers both the name lookup and the connecting.
    connect_timer.expires_after(settings.connect_timeout);
    connect_timer.async_wait([self, current](error_code ec) {
      // Cancelling cannot recall a completion that is already queued, hence the test of
      // `connected`.
      if (ec || self->Stale(current) || self->connected) return;
      self->Fail("no connection within " + Seconds(self->settings.connect_timeout));
    });
    resolver.async_resolve(settings.host, std::to_string(settings.port),
                           [self, current](error_code ec, const tcp::resolver::results_type& results) {
                             // Tested before the error: Close cancels the lookup, and taking that
                             // for a failure would schedule a second retry.
                             if (self->Stale(current)) return;
                             if (ec) return self->Fail("cannot resolve the address: " + ec.message());
                             asio::async_connect(self->socket, results,
                                                 [self, current](error_code connect_ec, const tcp::endpoint&) {
                                                   if (self->Stale(current)) return;
                                                   if (connect_ec) return self->Fail(connect_ec.message());
                                                   self->Opened();
                                                 });
                           });
  }

  bool Stale(unsigned current) const { return stopped || current != attempt; }

  void Opened() {
    connect_timer.cancel();
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Set before the handler runs, since Send refuses lines until then.
    connected = true;
    connected_at = WallClock();
    opened_at = Clock::now();
    last_failure.clear();
    Read();
    if (handlers.connected) handlers.connected();
  }

  void Read() {
    auto self = shared_from_this();
    const unsigned current = attempt;
    asio::async_read_until(socket, input, '\n', [self, current](error_code ec, size_t n) {
      if (self->Stale(current)) return;
      if (ec == asio::error::not_found) {
        return self->Fail("a line longer than " + std::to_string(kMaxLine) + " bytes");
      }
      if (ec == asio::error::eof) return self->Fail("the daemon closed the connection");
      if (ec) return self->Fail(ec.message());
      // The count includes the line break: "Rx PL HouseUnit: A1" with its "\n" makes 20, and 19
      // bytes are copied. Bytes after the break stay buffered for the next read.
      std::string line(asio::buffers_begin(self->input.data()), asio::buffers_begin(self->input.data()) + n - 1);
      self->input.consume(n);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Any line counts as the answer, not just the echo of the command.
      self->awaiting_answer = false;
      self->answer_timer.cancel();
      if (self->handlers.line) self->handlers.line(line);
      // The handler may have stopped the client, and then no further read may start.
      if (!self->Stale(current)) self->Read();
    });
  }

  bool Send(std::string line, bool expect_answer) {
    if (!connected) return false;
    output.push_back({std::move(line), expect_answer});
    if (!writing) WriteNext();
    return true;
  }

  void WriteNext() {
    writing = true;
    auto self = shared_from_this();
    const unsigned current = attempt;
    asio::async_write(socket, asio::buffer(output.front().text), [self, current](error_code ec, size_t) {
      if (self->Stale(current)) return;
      if (ec) return self->Fail(ec.message());
      // The wait starts once the line is written. A wait already running keeps its deadline, so a
      // stream of commands cannot keep putting it off.
      if (self->output.front().expect_answer && !self->awaiting_answer) self->AwaitAnswer();
      self->output.pop_front();
      if (self->output.empty()) {
        self->writing = false;
      } else {
        self->WriteNext();
      }
    });
  }

  void AwaitAnswer() {
    awaiting_answer = true;
    auto self = shared_from_this();
    const unsigned current = attempt;
    answer_timer.expires_after(settings.answer_timeout);
    answer_timer.async_wait([self, current](error_code ec) {
      if (ec || self->Stale(current) || !self->awaiting_answer) return;
      self->Fail("no answer within " + Seconds(self->settings.answer_timeout) + ": the daemon seems locked up");
    });
  }

  // Ends the connection or attempt and schedules the next try.
  void Fail(const std::string& why) {
    // Must come before Close, which clears `connected`. With the default settings the waits run 1,
    // 2, 4, 8, 16, 32 and then 60 s, and return to 1 s after a connection that stood for 60 s.
    if (connected && Clock::now() - opened_at >= settings.retry_max) backoff = settings.retry_min;
    Close();
    last_failure = why;
    next_try = Clock::now() + backoff;
    auto self = shared_from_this();
    // Read after Close has raised it; with the earlier number the retry would find itself stale.
    const unsigned current = attempt;
    retry_timer.expires_after(backoff);
    retry_timer.async_wait([self, current](error_code ec) {
      if (ec || self->Stale(current)) return;
      self->Connect();
    });
    backoff = std::min(backoff * 2, settings.retry_max);
    // Comes last, so that a handler calling Stop also cancels the retry just set.
    if (handlers.lost) handlers.lost(why);
  }

  void Close() {
    ++attempt;
    error_code ignored;
    socket.close(ignored);
    resolver.cancel();
    connect_timer.cancel();
    answer_timer.cancel();
    retry_timer.cancel();
    // A partial line left here would be joined to the first line of the next connection. Unsent
    // lines are dropped too, not carried over.
    input.consume(input.size());
    output.clear();
    writing = false;
    awaiting_answer = false;
    connected = false;
  }
};

MochadClient::MochadClient(asio::io_context& io, MochadSettings settings, Handlers handlers)
    : impl_(std::make_shared<Impl>(io, std::move(settings), std::move(handlers))) {}

MochadClient::~MochadClient() { Stop(); }

void MochadClient::Start() {
  if (!impl_->stopped) return;
  impl_->stopped = false;
  impl_->backoff = impl_->settings.retry_min;
  impl_->Connect();
}

void MochadClient::Stop() {
  if (impl_->stopped) return;
  // The `lost` handler is not called, and no retry is set: that is left to Fail.
  impl_->Close();
  impl_->stopped = true;
}

bool MochadClient::Connected() const { return impl_->connected; }

bool MochadClient::Send(std::string line, bool expect_answer) { return impl_->Send(std::move(line), expect_answer); }

std::string MochadClient::Describe() const {
  const Impl& s = *impl_;
  if (s.stopped) return "stopped";
  if (s.connected) return "connected since " + s.connected_at;
  if (s.last_failure.empty()) return "connecting";
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(s.next_try - Clock::now());
  // While a retry is under way `next_try` already lies in the past, so the wait is held at zero.
  return "not connected (" + s.last_failure + "), next try in " + Seconds(std::max(wait, std::chrono::milliseconds(0)));
}

const MochadSettings& MochadClient::settings() const { return impl_->settings; }

}  // namespace corvane::host::backends
