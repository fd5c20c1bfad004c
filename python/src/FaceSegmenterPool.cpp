#include "FaceSegmenterPool.hpp"

#include <utility>

namespace vyr::python {

FaceSegmenterPool::FaceSegmenterPool(SegmenterMaker makeSegmenter)
    : makeSegmenter(std::move(makeSegmenter)) {}

std::shared_ptr<host::FaceSegmenter> FaceSegmenterPool::lend() {
  std::unique_ptr<host::FaceSegmenter> segmenter;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty()) {
      segmenter = std::move(idle.back());
      idle.pop_back();
    }
  }
  // Made outside the lock, so that callers who find the pool empty make theirs at once.
  if (!segmenter) {
    segmenter = makeSegmenter();
  }
  return {segmenter.release(), [this](host::FaceSegmenter* returned) {
            const std::lock_guard<std::mutex> lock(mutex);
            idle.emplace_back(returned);
          }};
}

}  // namespace vyr::python
