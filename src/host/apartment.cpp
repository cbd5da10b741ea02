#include "host/apartment.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "automation/error.h"

namespace corvane::host {

namespace asio = boost::asio;

struct Apartment::State {
  // One thread runs it, but without the one-thread hint: with it, work
  // posted on the loop's own thread would wait in a private queue until the
  // current item ends, behind work posted meanwhile from other threads, and
  // items would no longer run in the order they were posted.
  asio::io_context loop;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep{loop.get_executor()};
  std::mutex mu;
  bool stopping = false;
};

Apartment::Apartment(std::function<void(const std::string&)> on_error)
    : on_error_(std::move(on_error)), state_(std::make_unique<State>()) {
  std::promise<std::thread::id> started;
  auto id = started.get_future();
  thread_ = std::thread([this, &started] {
    started.set_value(std::this_thread::get_id());
    // A handler that throws ends run(); the loop goes on with the next one.
    while (true) {
      try {
        state_->loop.run();
        return;
      } catch (...) {
        Report(automation::CurrentAsError().what());
      }
    }
  });
  thread_id_ = id.get();
}

Apartment::~Apartment() { Stop(); }

asio::io_context& Apartment::Loop() { return state_->loop; }

void Apartment::Report(const std::string& what) {
  if (!on_error_) return;
  try {
    on_error_(what);
  } catch (...) {
  }
}

void Apartment::Run(const std::function<void()>& work) {
  if (OnApartmentThread()) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(state_->mu);
    if (state_->stopping) throw std::runtime_error("the host is shutting down");
    asio::post(state_->loop, [&work, &done] {
      try {
        work();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
  }
  finished.get();
}

void Apartment::Post(std::function<void()> work) {
  std::lock_guard lock(state_->mu);
  if (state_->stopping) return;
  asio::post(state_->loop, [this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      Report(automation::CurrentAsError().what());
    }
  });
}

void Apartment::Stop() {
  {
    std::lock_guard lock(state_->mu);
    if (!state_->stopping) {
      state_->stopping = true;
      // Behind everything queued so far; sockets and timers still waiting
      // are abandoned.
      asio::post(state_->loop, [this] { state_->loop.stop(); });
      state_->keep.reset();
    }
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvane::host
