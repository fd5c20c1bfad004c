/*
 * Hands ratings to one shared RatingRecorder from eight threads at once, closes it, then reads the
 * store back. Path, score and tag score all come from one number, so each loaded row can be
 * checked against itself, whatever order the threads ran in.
 */
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/RatingRecorder.hpp"
#include "store/StoredRatings.hpp"
#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

TEST(RatingRecorderConcurrency, EveryRatingHandedInFromManyThreadsIsStoredUnderItsPath) {
  constexpr int THREADS = 8;
  constexpr int RATINGS_PER_THREAD = 150;
  const test::TemporaryFolder folder;
  const auto file = folder.get() / "ratings.db";
  {
    RatingRecorder recorder(file, 64, std::chrono::milliseconds(5));
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
      threads.emplace_back([&recorder, thread] {
        for (int index = 0; index < RATINGS_PER_THREAD; ++index) {
          StoredRating rating;
          // Unique across threads: thread 2, index 5 gives 2 * 150 + 5 = 305. No rating can
          // replace another, so 8 * 150 = 1200 rows must come back. A float holds whole numbers of
          // this size exactly, so the score turns back into its path.
          const int number = thread * RATINGS_PER_THREAD + index;
          rating.path = "/photos/" + std::to_string(number) + ".jpg";
          rating.rating.score = static_cast<float>(number);
          rating.rating.tags = {{"quality", static_cast<float>(number)}};
          recorder.record(rating);
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    recorder.close();
  }
  const StoreDatabase database(file, StoreDatabase::Access::READ_ONLY);
  const auto ratings = loadStoredRatings(database, {});
  ASSERT_EQ(ratings.size(), static_cast<std::size_t>(THREADS * RATINGS_PER_THREAD));
  for (const auto& rating : ratings) {
    // A rating recorded under another image's path would break this.
    EXPECT_EQ(rating.path.string(),
              "/photos/" + std::to_string(static_cast<int>(rating.rating.score)) + ".jpg");
    ASSERT_EQ(rating.rating.tags.size(), 1U);
    EXPECT_EQ(rating.rating.tags[0].score, rating.rating.score);
  }
}

}  // namespace
}  // namespace vyr::host
