/*
 * Checks that one loaded tagger can be called from several threads at once with the same results
 * as from one. The expected results are computed first on the main thread; then the workers
 * annotate the same two images through the shared tagger, each call with a wrapper of its own, and
 * store what they get. Comparison waits until the workers have been joined.
 */
#include <vyr/algorithms/tagging/TaggerImageQuality.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>

#include "support/QualityTaggerHost.hpp"

namespace {

using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::segmentation::FaceImageRegion;
using vyr::algorithms::segmentation::RectangularImageRegion;
using vyr::algorithms::segmentation::RegionType;
using vyr::algorithms::tagging::LocalizedAnnotationResult;

constexpr int THREADS = 8;
constexpr int IMAGES_PER_THREAD = 4;

// One wrapper per call, as a host wraps each image: a wrapper's cache is not shared.
std::unique_ptr<ImageWrapper> wrapWithFace(const cv::Mat& image) {
  auto wrapper = std::make_unique<ImageWrapper>(image);
  wrapper->addImageRegion(std::make_shared<RectangularImageRegion>(
      vyr::test::ENTIRE_IMAGE_SEGMENTER, 0, wrapper->getNextGlobalIndex(),
      std::make_pair(0.0F, 0.0F), 1.0F, 1.0F));
  // The face is off centre, at x 0.7, so it moves the window. The portrait image is resized to 168
  // x 224 for an input of 160 x 224: p = 118, held at 88, start 8, where an image without faces
  // would start at 4.
  wrapper->addImageRegion(std::make_shared<FaceImageRegion>(
      vyr::test::FACE_SEGMENTER, 0, wrapper->getNextGlobalIndex(), std::make_pair(0.6F, 0.2F), 0.2F,
      0.3F, RegionType::FACE_4));
  return wrapper;
}

// Drawn rather than decoded: the image decoders' own locks are not what this test is about.
cv::Mat drawnImage(int width, int height) {
  cv::Mat image(height, width, CV_8UC3, cv::Scalar(30, 90, 150));
  cv::circle(image, cv::Point(width / 3, height / 2), std::min(width, height) / 4,
             cv::Scalar(220, 40, 10), cv::FILLED);
  cv::rectangle(image, cv::Rect(width / 2, height / 5, width / 3, height / 2),
                cv::Scalar(10, 200, 240), cv::FILLED);
  return image;
}

void expectSameResult(const std::vector<LocalizedAnnotationResult>& actual,
                      const std::vector<LocalizedAnnotationResult>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual[0].globalIndex, expected[0].globalIndex);
  ASSERT_EQ(actual[0].annotations.size(), expected[0].annotations.size());
  for (std::size_t index = 0; index < expected[0].annotations.size(); ++index) {
    EXPECT_EQ(actual[0].annotations[index].name, expected[0].annotations[index].name);
    // Exact equality without a tolerance: the same pixels through the same network must give the
    // same score on whichever thread they run.
    EXPECT_EQ(actual[0].annotations[index].score, expected[0].annotations[index].score);
  }
}

TEST(TaggerImageQualityConcurrency, AnnotatesOnEightThreadsAsOnOne) {
  vyr::test::ConfiguredQualityTagger configured(224, 160);
  // A landscape and a portrait image, so that both networks run.
  const std::vector<cv::Mat> images = {drawnImage(640, 480), drawnImage(480, 640)};
  std::vector<std::vector<LocalizedAnnotationResult>> expected;
  for (const auto& image : images) {
    ASSERT_FALSE(image.empty());
    expected.push_back(configured.tagger().annotate(*wrapWithFace(image)));
  }

  // Sized before the threads start, so each worker appends to its own inner vector and the outer
  // one is not reallocated. This is why the workers store results without a lock.
  std::vector<std::vector<std::vector<LocalizedAnnotationResult>>> results(THREADS);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < THREADS; ++thread) {
    // The thread number is copied because the loop changes it. The rest is captured by reference
    // and outlives the workers, which are joined below.
    threads.emplace_back([&, thread] {
      for (int call = 0; call < IMAGES_PER_THREAD; ++call) {
        // Even threads start with the landscape image and odd ones with the portrait, alternating
        // after that, so both networks can be in use at the same time. The check below repeats
        // this formula to find the expected result.
        const auto& image = images[static_cast<std::size_t>((thread + call) % 2)];
        results[static_cast<std::size_t>(thread)].push_back(
            configured.tagger().annotate(*wrapWithFace(image)));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }

  for (int thread = 0; thread < THREADS; ++thread) {
    ASSERT_EQ(results[static_cast<std::size_t>(thread)].size(),
              static_cast<std::size_t>(IMAGES_PER_THREAD));
    for (int call = 0; call < IMAGES_PER_THREAD; ++call) {
      expectSameResult(results[static_cast<std::size_t>(thread)][static_cast<std::size_t>(call)],
                       expected[static_cast<std::size_t>((thread + call) % 2)]);
    }
  }
}

}  // namespace
