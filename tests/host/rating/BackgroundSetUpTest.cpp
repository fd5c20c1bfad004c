#include "rating/BackgroundSetUp.hpp"

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ThrownMessage.hpp"

namespace vyr::host {
namespace {

TEST(BackgroundSetUp, MakesOneValueForEveryThreadThatAsks) {
  std::atomic<int> made{0};
  BackgroundSetUp<int> setUp([&made] { return std::make_unique<int>(++made); });
  std::vector<const int*> seen(8);
  {
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < seen.size(); ++index) {
      threads.emplace_back([&setUp, &seen, index] {
        if (index % 2 == 0) {
          setUp.start();
        }
        seen[index] = &setUp.get();
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(std::set<const int*>(seen.begin(), seen.end()).size(), 1U);
  EXPECT_EQ(*seen[0], 1);
}

TEST(BackgroundSetUp, MakesNothingNobodyAsksFor) {
  std::atomic<int> made{0};
  {
    BackgroundSetUp<int> setUp([&made] { return std::make_unique<int>(++made); });
    setUp.rethrowFailure();
    EXPECT_EQ(setUp.release(), nullptr);
  }
  EXPECT_EQ(made, 0);
}

// The worker that starts the set-up goes on with its own work: start returns while the value
// is still being made (here: until the test lets it finish).
TEST(BackgroundSetUp, StartReturnsBeforeTheValueIsMade) {
  std::promise<void> mayFinish;
  std::shared_future<void> finishing = mayFinish.get_future().share();
  BackgroundSetUp<int> setUp([finishing] {
    finishing.wait();
    return std::make_unique<int>(7);
  });
  setUp.start();
  mayFinish.set_value();
  EXPECT_EQ(setUp.get(), 7);
  std::unique_ptr<int> released(setUp.release());
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(*released, 7);
}

TEST(BackgroundSetUp, GivesEveryCallerTheSetUpsFailure) {
  std::atomic<int> attempts{0};
  BackgroundSetUp<int> setUp([&attempts]() -> std::unique_ptr<int> {
    ++attempts;
    throw std::runtime_error("the library cannot be loaded");
  });
  setUp.start();
  // Before anyone has asked for the value, the failure is known once the set-up is done.
  EXPECT_EQ(test::messageOf<std::runtime_error>([&] { setUp.rethrowFailure(); }),
            "the library cannot be loaded");
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(test::messageOf<std::runtime_error>([&] { setUp.get(); }),
              "the library cannot be loaded");
  }
  EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace vyr::host
