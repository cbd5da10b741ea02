// Running a test's own event loop until something has happened.
#pragma once

#include <chrono>
#include <thread>
#include <boost/asio/io_context.hpp>

namespace corvane::host::backends::testing {

// Runs `io` until `done()` holds; false when `limit` passes first.
template <class Pred>
bool RunUntil(boost::asio::io_context& io, Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    io.restart();
    if (io.run_one_for(std::chrono::milliseconds(10)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs `io` for a while (to see that something does not happen).
inline void RunFor(boost::asio::io_context& io, std::chrono::milliseconds span) {
  RunUntil(io, [] { return false; }, span);
}

}  // namespace corvane::host::backends::testing
