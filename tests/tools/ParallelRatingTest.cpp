/*
 * Checks that rateInOrder spreads files over worker threads yet hands the outcomes to its callback
 * in input order on the calling thread. The files are bare numbers that need not exist on disk,
 * since the raters here only parse the name or ignore it. A rater that throws for one file yields
 * an outcome with an error text, while a failure to make a rater ends the whole call.
 */
#include "ParallelRating.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

std::vector<std::filesystem::path> numberedFiles(int count) {
  std::vector<std::filesystem::path> files;
  for (int number = 0; number < count; ++number) {
    files.emplace_back(std::to_string(number));
  }
  return files;
}

// Early files take longest, so later ones finish first and have to wait for their turn.
Rating slowerForEarlierFiles(const std::filesystem::path& file) {
  const int number = std::stoi(file.string());
  // The wait falls from 8 ms for file 0 to 0.2 ms for file 39, then starts again at 8 ms for file
  // 40.
  std::this_thread::sleep_for(std::chrono::microseconds(200 * (40 - number % 40)));
  if (number % 7 == 3) {
    throw std::runtime_error("broken " + file.string());
  }
  return Rating{static_cast<float>(number), {}, 0};
}

class ParallelRatingJobs : public testing::TestWithParam<unsigned int> {};

TEST_P(ParallelRatingJobs, DeliversEveryFileOnceInInputOrderWithItsOwnOutcome) {
  const auto files = numberedFiles(60);
  std::vector<FileRating> delivered;
  const std::thread::id caller = std::this_thread::get_id();
  rateInOrder(
      files, GetParam(), [] { return FileRater(slowerForEarlierFiles); },
      [&](const FileRating& outcome) {
        // Because the callback stays on the calling thread, the vector needs no lock.
        EXPECT_EQ(std::this_thread::get_id(), caller);
        delivered.push_back(outcome);
      });
  ASSERT_EQ(delivered.size(), files.size());
  for (std::size_t number = 0; number < files.size(); ++number) {
    EXPECT_EQ(delivered[number].path, files[number]);
    if (number % 7 == 3) {
      EXPECT_FALSE(delivered[number].rating);
      EXPECT_EQ(delivered[number].error, "broken " + std::to_string(number));
    } else {
      ASSERT_TRUE(delivered[number].rating);
      EXPECT_EQ(delivered[number].rating->score, static_cast<float>(number));
    }
  }
}

// 100 asks for more jobs than the 60 files.
INSTANTIATE_TEST_SUITE_P(ParallelRating, ParallelRatingJobs, testing::Values(1U, 2U, 8U, 100U));

TEST(ParallelRating, GivesEachWorkerItsOwnRaterUsedByOneThreadOnly) {
  const auto files = numberedFiles(200);
  std::atomic<int> ratersMade{0};
  std::mutex mutex;
  std::set<int> ratersSeen;
  const auto makeRater = [&]() -> FileRater {
    const int rater = ratersMade++;
    // Copies of the rater share this one flag through the pointer; an atomic captured by value
    // would make the lambda uncopyable.
    auto inUse = std::make_shared<std::atomic<bool>>(false);
    return [&, rater, inUse](const std::filesystem::path&) {
      // exchange returns the earlier value, so true means another call is still inside this rater.
      EXPECT_FALSE(inUse->exchange(true)) << "rater " << rater << " used by two threads";
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      {
        // The set is shared by all raters, unlike the flag, so it needs the lock.
        const std::lock_guard<std::mutex> lock(mutex);
        ratersSeen.insert(rater);
      }
      inUse->store(false);
      return Rating{};
    };
  };
  rateInOrder(files, 4, makeRater, [](const FileRating&) {});
  EXPECT_EQ(ratersMade.load(), 4);
  EXPECT_EQ(ratersSeen.size(), 4U);
}

TEST(ParallelRating, MakesNoMoreRatersThanFiles) {
  int ratersMade = 0;
  rateInOrder(
      numberedFiles(3), 16,
      [&] {
        ++ratersMade;
        return FileRater([](const std::filesystem::path&) { return Rating{}; });
      },
      [](const FileRating&) {});
  EXPECT_EQ(ratersMade, 3);
}

TEST(ParallelRating, PassesOnAFailureToMakeARater) {
  EXPECT_THROW(rateInOrder(
                   numberedFiles(3), 2, []() -> FileRater { throw std::runtime_error("no"); },
                   [](const FileRating&) {}),
               std::runtime_error);
}

}  // namespace
}  // namespace vyr::host
