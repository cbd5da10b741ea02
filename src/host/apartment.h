// The one thread on which every call into the plug-in runs: an event loop.
//
// The loop runs the web server's connections, the host's timers and the work
// other threads hand over, in arrival order, one item at a time. `Run` hands
// an item over and waits for it; `Post` queues one and returns at once
// (events raised outside the plug-in travel this way, so they are delivered
// after the item being done, never inside it). Called on the apartment thread
// itself, `Run` does the work at once (a nested call) while `Post` still
// queues it behind the current item.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace corvane::host {

class Apartment {
 public:
  // `on_error` receives the text of an exception that a posted item threw
  // (posted work has nobody waiting for it); it runs on the apartment thread.
  explicit Apartment(std::function<void(const std::string&)> on_error = {});
  ~Apartment();
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

  // Does `work` on the apartment thread and waits; rethrows its exception.
  // After Stop, throws std::runtime_error.
  void Run(const std::function<void()>& work);
  // Queues `work`; dropped silently after Stop.
  void Post(std::function<void()> work);

  bool OnApartmentThread() const { return std::this_thread::get_id() == thread_id_; }

  // The loop itself, for sockets and timers that run on this thread.
  boost::asio::io_context& Loop();

  // Does the work already queued, then ends the thread. Idempotent; must not
  // be called on the apartment thread.
  void Stop();

 private:
  struct State;
  void Report(const std::string& what);

  std::function<void(const std::string&)> on_error_;
  std::unique_ptr<State> state_;
  std::thread thread_;
  std::thread::id thread_id_;
};

}  // namespace corvane::host
