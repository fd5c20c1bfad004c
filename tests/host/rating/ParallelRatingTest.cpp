/*
 * Tests rating a list of files on several worker threads, with the outcomes handed back in input
 * order. Small fake raters stand in for real ones: some sleep, some throw, some wait for each
 * other on a condition variable, so that the order of delivery and the overlap of workers can be
 * observed. Atomic counters record how many raters were made, and a failing maker shows that its
 * exception reaches the caller before anything is delivered.
 */
#include "rating/ParallelRating.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/ThrownMessage.hpp"

namespace vyr::host {
namespace {

// Each path is just its index, so a fake rater can read the number back with stoi and the test can
// tell which file an outcome belongs to.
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
  // File 0 sleeps 200 * 40 = 8000 microseconds and file 39 only 200; file 40 starts again at 8000.
  // The factor stays within 1 to 40, so the delay is never zero.
  std::this_thread::sleep_for(std::chrono::microseconds(200 * (40 - number % 40)));
  // Files 3, 10, 17 and so on up to 59 fail, which mixes failures in among the successes. The
  // message carries the number, so an error attached to the wrong file would show.
  if (number % 7 == 3) {
    throw std::runtime_error("broken " + file.string());
  }
  return Rating{static_cast<float>(number), {}, std::nullopt, {}, std::nullopt, std::nullopt};
}

class ParallelRatingJobs : public testing::TestWithParam<unsigned int> {};

TEST_P(ParallelRatingJobs, DeliversEveryFileOnceInInputOrderWithItsOwnOutcome) {
  const auto files = numberedFiles(60);
  std::vector<FileRating> delivered;
  const std::thread::id caller = std::this_thread::get_id();
  rateInOrder(
      files, GetParam(), [] { return FileRater(slowerForEarlierFiles); },
      [&](const FileRating& outcome) {
        // Outcomes must arrive on the thread that called rateInOrder, which is why the vector
        // below is filled without a lock.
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
      // ASSERT leaves the test here when there is no rating, before the next line dereferences it.
      ASSERT_TRUE(delivered[number].rating);
      EXPECT_EQ(delivered[number].rating->score, static_cast<float>(number));
    }
  }
}

// One worker is the sequential case, and 100 workers are more than the 60 files.
INSTANTIATE_TEST_SUITE_P(ParallelRating, ParallelRatingJobs, testing::Values(1U, 2U, 8U, 100U));

TEST(ParallelRating, GivesEachWorkerItsOwnRaterUsedByOneThreadOnly) {
  const auto files = numberedFiles(200);
  std::atomic<int> ratersMade{0};
  std::mutex mutex;
  std::condition_variable allSeen;
  std::set<int> ratersSeen;
  const auto makeRater = [&]() -> FileRater {
    const int rater = ratersMade++;
    // The flag is shared so that it outlives this maker call and stays one flag even if the
    // returned rater is copied.
    auto inUse = std::make_shared<std::atomic<bool>>(false);
    return [&, rater, inUse](const std::filesystem::path&) {
      // exchange returns the previous value, so true means that another call of this same rater
      // had not finished yet.
      EXPECT_FALSE(inUse->exchange(true)) << "rater " << rater << " used by two threads";
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      {
        // Every rater waits here until all four are in use, so that a worker the scheduler
        // starts late on a loaded machine still gets a file; the bound only ends a broken run.
        std::unique_lock<std::mutex> lock(mutex);
        // The set keeps one entry per rater. Once it holds four, the wait below returns at once,
        // so only the first files are held up and the rest of the 200 run through.
        ratersSeen.insert(rater);
        allSeen.notify_all();
        allSeen.wait_for(lock, std::chrono::seconds(30), [&] { return ratersSeen.size() == 4; });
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
  std::atomic<int> ratersMade{0};
  rateInOrder(
      numberedFiles(3), 16,
      [&] {
        ++ratersMade;
        return FileRater([](const std::filesystem::path&) { return Rating{}; });
      },
      [](const FileRating&) {});
  // Sixteen workers are asked for, but three files can occupy no more than three.
  EXPECT_EQ(ratersMade.load(), 3);
}

// Each maker waits until all of them have started: made one after the other, the first would
// wait in vain.
TEST(ParallelRating, MakesTheRatersAtOnce) {
  constexpr int WORKERS = 6;
  std::mutex mutex;
  std::condition_variable allStarted;
  int started = 0;
  std::atomic<int> sawAllStarted{0};
  const auto makeRater = [&]() -> FileRater {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    allStarted.notify_all();
    // wait_for gives up the mutex while it waits, which lets the other makers enter and raise the
    // count to six. It returns false if the 30 seconds pass first, and that maker is then not
    // counted.
    if (allStarted.wait_for(lock, std::chrono::seconds(30), [&] { return started == WORKERS; })) {
      ++sawAllStarted;
    }
    return [](const std::filesystem::path&) { return Rating{}; };
  };
  rateInOrder(numberedFiles(50), WORKERS, makeRater, [](const FileRating&) {});
  EXPECT_EQ(sawAllStarted.load(), WORKERS);
}

TEST(ParallelRating, PassesOnAFailureToMakeARaterAndRatesNothing) {
  std::atomic<int> ratersMade{0};
  const auto makeRater = [&]() -> FileRater {
    // The second maker to raise the counter fails, whichever thread it runs on; the others return
    // working raters, so the absence of deliveries is due to this one failure.
    if (ratersMade++ == 1) {
      throw std::runtime_error("no cascade");
    }
    return [](const std::filesystem::path&) { return Rating{}; };
  };
  std::atomic<int> delivered{0};
  EXPECT_EQ(test::messageOf<std::runtime_error>([&] {
              rateInOrder(numberedFiles(10), 3, makeRater, [&](const FileRating&) { ++delivered; });
            }),
            "no cascade");
  EXPECT_EQ(delivered.load(), 0);
}

}  // namespace
}  // namespace vyr::host
