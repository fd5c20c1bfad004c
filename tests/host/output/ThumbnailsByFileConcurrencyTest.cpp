/*
 * Four threads add 200 thumbnails under distinct names while the main thread takes each one by
 * name, so add and take run on the same ThumbnailsByFile at once.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "output/Thumbnail.hpp"

namespace vyr::host {
namespace {

// Workers add thumbnails while the delivering thread takes them, as `vyr report` does.
TEST(ThumbnailsByFileConcurrency, WorkersAddWhileTheDelivererTakes) {
  constexpr int WORKERS = 4;
  constexpr int FILES_PER_WORKER = 50;
  ThumbnailsByFile thumbnails;
  const Thumbnail thumbnail = makeThumbnail(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(0)));
  std::vector<std::thread> workers;
  for (int worker = 0; worker < WORKERS; ++worker) {
    // worker is captured by value since the loop changes it while earlier threads still run.
    workers.emplace_back([&thumbnails, &thumbnail, worker] {
      for (int file = 0; file < FILES_PER_WORKER; ++file) {
        thumbnails.add(std::to_string(worker) + "-" + std::to_string(file), thumbnail);
      }
    });
  }
  int taken = 0;
  for (int file = 0; file < FILES_PER_WORKER; ++file) {
    for (int worker = 0; worker < WORKERS; ++worker) {
      const std::string name = std::to_string(worker) + "-" + std::to_string(file);
      // take gives an empty optional until the name has been added, so this polls; a lost
      // thumbnail shows as a test that never ends.
      while (!thumbnails.take(name)) {
        std::this_thread::yield();
      }
      ++taken;
    }
  }
  for (auto& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(taken, WORKERS * FILES_PER_WORKER);
}

}  // namespace
}  // namespace vyr::host
