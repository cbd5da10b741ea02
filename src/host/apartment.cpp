#include "host/apartment.h"

#include <exception>
#include <future>
#include <stdexcept>

#include "automation/error.h"

namespace corvane::host {

Apartment::Apartment(std::function<void(const std::string&)> on_error) : on_error_(std::move(on_error)) {
  std::promise<std::thread::id> started;
  auto id = started.get_future();
  thread_ = std::thread([this, &started] {
    started.set_value(std::this_thread::get_id());
    Loop();
  });
  thread_id_ = id.get();
}

Apartment::~Apartment() { Stop(); }

void Apartment::Run(const std::function<void()>& work) {
  if (OnApartmentThread()) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(mu_);
    if (stopping_) throw std::runtime_error("the host is shutting down");
    queue_.emplace_back([&work, &done] {
      try {
        work();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
  }
  cv_.notify_one();
  finished.get();
}

void Apartment::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    queue_.push_back(std::move(work));
  }
  cv_.notify_one();
}

void Apartment::Loop() {
  while (true) {
    std::function<void()> item;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to do
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      item();
    } catch (...) {
      if (on_error_) {
        try {
          on_error_(automation::CurrentAsError().what());
        } catch (...) {
        }
      }
    }
  }
}

void Apartment::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvane::host
