// The one thread on which every call into the plug-in runs.
//
// Work arrives from other threads and is done in arrival order, one item at
// a time. `Run` hands an item over and waits for it; `Post` queues one and
// returns at once (events raised outside the plug-in travel this way, so they
// are delivered after the item being done, never inside it). Called on the
// apartment thread itself, `Run` does the work at once (a nested call) while
// `Post` still queues it behind the current item.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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

  // Does the work already queued, then ends the thread. Idempotent; must not
  // be called on the apartment thread.
  void Stop();

 private:
  void Loop();

  std::function<void(const std::string&)> on_error_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id thread_id_;
};

}  // namespace corvane::host
