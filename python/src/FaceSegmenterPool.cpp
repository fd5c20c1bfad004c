#include "FaceSegmenterPool.hpp"

#include <utility>

namespace vyr::python {

FaceSegmenterPool::FaceSegmenterPool(std::string segmenterName, std::string cascadeFile)
    : segmenterName(std::move(segmenterName)), cascadeFile(std::move(cascadeFile)) {}

std::shared_ptr<host::FaceSegmenter> FaceSegmenterPool::lend() {
  std::unique_ptr<host::FaceSegmenter> segmenter;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty()) {
      segmenter = std::move(idle.back());
      idle.pop_back();
    }
  }
  // Made outside the lock, so that callers who find the pool empty load their cascades at once.
  if (!segmenter) {
    segmenter = std::make_unique<host::FaceSegmenter>(segmenterName, cascadeFile);
  }
  return {segmenter.release(), [this](host::FaceSegmenter* returned) {
            const std::lock_guard<std::mutex> lock(mutex);
            idle.emplace_back(returned);
          }};
}

}  // namespace vyr::python
