#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FaceSegmenter.hpp"

namespace vyr::python {

/// Lends face segmenters to whoever rates an image, one per caller at a time, since a
/// segmenter's cascade is used by one thread at a time. Segmenters are made on demand and kept
/// for the next caller: loading the cascade costs more than rating a small image. The pool
/// must outlive every segmenter it lent.
class FaceSegmenterPool {
 public:
  FaceSegmenterPool(std::string segmenterName, std::string cascadeFile);

  /// A segmenter of the caller's own, returned to the pool when the last copy of the pointer
  /// goes. Safe to call from many threads at once.
  std::shared_ptr<host::FaceSegmenter> lend();

 private:
  std::string segmenterName;
  std::string cascadeFile;
  std::mutex mutex;  // guards idle
  std::vector<std::unique_ptr<host::FaceSegmenter>> idle;
};

}  // namespace vyr::python
