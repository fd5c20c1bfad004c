#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "faces/FaceSegmenter.hpp"

namespace vyr::python {

/// Lends face segmenters to whoever rates an image, one per caller at a time, since a
/// segmenter's detector is used by one thread at a time. Segmenters are made on demand and kept
/// for the next caller: making one (a Haar cascade is parsed from its file) costs more than
/// rating a small image. The pool must outlive every segmenter it lent.
class FaceSegmenterPool {
 public:
  using SegmenterMaker = std::function<std::unique_ptr<host::FaceSegmenter>()>;

  /// `makeSegmenter` must be safe to call from many threads at once.
  explicit FaceSegmenterPool(SegmenterMaker makeSegmenter);

  /// A segmenter of the caller's own, returned to the pool when the last copy of the pointer
  /// goes. Safe to call from many threads at once.
  std::shared_ptr<host::FaceSegmenter> lend();

 private:
  SegmenterMaker makeSegmenter;
  std::mutex mutex;  // guards idle
  std::vector<std::unique_ptr<host::FaceSegmenter>> idle;
};

}  // namespace vyr::python
