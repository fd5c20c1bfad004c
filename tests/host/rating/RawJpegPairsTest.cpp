/*
 * Tests matching RAW files with the JPEG of the same shot and rating such a pair once. The first
 * test checks the pairing over a list of paths; the others build the pair map by hand and call
 * rateOnce with the JPEG's path as the key. The first call for a key settles the outcome, a rating
 * or an exception, and the second call receives the same.
 */
#include "rating/RawJpegPairs.hpp"

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

using std::filesystem::path;

TEST(RawJpegPairs, PairsARawFileWithTheJpegOfItsNameInItsFolder) {
  const std::vector<path> files = {"a/DSC_1.JPG",  "a/DSC_1.NEF", "a/DSC_2.nef", "a/dsc_3.cr2",
                                   "a/DSC_3.jpeg", "b/DSC_2.jpg", "a/DSC_4.tif", "a/DSC_4.jpg",
                                   "a/IMG_5.dng",  "a/IMG_5.jpg"};
  // Letter case counts neither in the name nor in the extension: dsc_3.cr2 goes with DSC_3.jpeg.
  // The map leads from the RAW file to the JPEG.
  const std::map<path, path> expected = {{"a/DSC_1.NEF", "a/DSC_1.JPG"},
                                         {"a/dsc_3.cr2", "a/DSC_3.jpeg"},
                                         {"a/IMG_5.dng", "a/IMG_5.jpg"}};
  // DSC_2's JPEG is in another folder; a TIFF is no RAW file.
  EXPECT_EQ(rawJpegPairs(files), expected);
}

TEST(RawJpegPairs, RatesAPairOnceWhicheverFileComesFirst) {
  PairedRatings pairs(std::map<path, path>{{"a/x.nef", "a/x.jpg"}});
  ASSERT_NE(pairs.pairedJpeg("a/x.nef"), nullptr);
  EXPECT_EQ(*pairs.pairedJpeg("a/x.nef"), path("a/x.jpg"));
  // Both files of a pair lead to the JPEG's path, which gives them a common key for rateOnce; a
  // file outside any pair gives null.
  EXPECT_EQ(*pairs.pairedJpeg("a/x.jpg"), path("a/x.jpg"));
  EXPECT_EQ(pairs.pairedJpeg("a/y.jpg"), nullptr);

  std::atomic<int> ratings{0};
  std::vector<float> scores(2);
  std::vector<std::thread> workers;
  for (std::size_t worker = 0; worker < 2; ++worker) {
    workers.emplace_back([&, worker] {
      // Both threads use the same key, so one runs the function and the other must get its result.
      // Each writes its own element of scores, which therefore needs no lock.
      scores[worker] = pairs
                           .rateOnce("a/x.jpg",
                                     [&] {
                                       ++ratings;
                                       Rating rating;
                                       rating.score = 0.25F;
                                       return rating;
                                     })
                           .score;
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(ratings.load(), 1);
  EXPECT_EQ(scores, (std::vector<float>{0.25F, 0.25F}));
}

TEST(RawJpegPairs, HandsTheFailureOfThePairToBothFiles) {
  PairedRatings pairs(std::map<path, path>{{"a/x.nef", "a/x.jpg"}});
  const auto failing = []() -> Rating { throw std::runtime_error("is damaged"); };
  EXPECT_THROW(pairs.rateOnce("a/x.jpg", failing), std::runtime_error);
  // This function would succeed, yet the call must throw: the first failure is kept for the key
  // and the rating is not tried again.
  EXPECT_THROW(pairs.rateOnce("a/x.jpg", [] { return Rating{}; }), std::runtime_error);
}

}  // namespace
}  // namespace vyr::host
