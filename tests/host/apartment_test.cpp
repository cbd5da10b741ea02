#include "host/apartment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::host {
namespace {

TEST(ApartmentTest, RunsWorkOnItsOwnThreadAndPassesFailuresBack) {
  Apartment apartment;
  std::thread::id seen;
  apartment.Run([&] {
    seen = std::this_thread::get_id();
    EXPECT_TRUE(apartment.OnApartmentThread());
  });
  EXPECT_NE(seen, std::this_thread::get_id());
  EXPECT_FALSE(apartment.OnApartmentThread());
  EXPECT_THROW(apartment.Run([] { throw std::runtime_error("boom"); }), std::runtime_error);
  // A nested Run does its work at once instead of waiting for itself.
  std::vector<int> order;
  apartment.Run([&] {
    order.push_back(1);
    apartment.Run([&] { order.push_back(2); });
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ApartmentTest, PostedWorkNeverRunsInsideTheItemBeingDone) {
  Apartment apartment;
  std::atomic<bool> inside{false};
  std::vector<std::string> order;  // written on the apartment thread only
  apartment.Run([&] {
    inside = true;
    // From another thread and from the apartment itself.
    std::thread other([&] { apartment.Post([&] { order.push_back(inside ? "other inside" : "other after"); }); });
    other.join();
    apartment.Post([&] { order.push_back(inside ? "own inside" : "own after"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    order.push_back("item");
    inside = false;
  });
  apartment.Run([] {});  // behind the posted work
  EXPECT_EQ(order, (std::vector<std::string>{"item", "other after", "own after"}));
}

TEST(ApartmentTest, WorkFromManyThreadsRunsOneItemAtATime) {
  Apartment apartment;
  int running = 0;
  int most = 0;
  int done = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        apartment.Run([&] {
          most = std::max(most, ++running);
          std::this_thread::yield();
          --running;
          ++done;
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(done, 160);
}

TEST(ApartmentTest, StopFinishesQueuedWorkAndRefusesMore) {
  std::vector<std::string> errors;
  Apartment apartment([&](const std::string& e) { errors.push_back(e); });
  int count = 0;
  apartment.Run([&] {
    for (int i = 0; i < 5; ++i) apartment.Post([&] { ++count; });
    apartment.Post([] { throw std::runtime_error("posted failure"); });
  });
  apartment.Stop();
  EXPECT_EQ(count, 5);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("posted failure"), std::string::npos);
  EXPECT_THROW(apartment.Run([] {}), std::runtime_error);
  apartment.Post([&] { ++count; });  // dropped
  apartment.Stop();
  EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace corvane::host
