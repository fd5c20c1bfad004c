#pragma once

#include <string>

#include <opencv2/core/types.hpp>

#include "StoredRatings.hpp"
#include "configuration/HostConfiguration.hpp"
#include "output/Thumbnail.hpp"

namespace vyr::host {

/// Shows stored ratings on a contact sheet without rating again: each file is decoded reduced,
/// as the rating decoded it, for its thumbnail and for the window that the network saw, which
/// follows from the decoded size, the network's input and the stored faces by the tagger's own
/// rule. Used from many threads at once.
class StoredRatingView {
 public:
  /// Takes the identity of the configuration's ratings; throws ConfigurationError when a file
  /// it names cannot be read.
  explicit StoredRatingView(const HostConfiguration& configuration);

  /// The stored rating with its network window, its thumbnail added to `thumbnails`. The window
  /// is left out when it cannot be told: the rating was made under other networks or settings,
  /// or without faces where the window had to be cut around them. Throws std::runtime_error when
  /// the file is gone, has changed since it was rated, or cannot be decoded.
  Rating show(const StoredRating& stored, ThumbnailsByFile& thumbnails) const;

 private:
  std::optional<cv::Rect2f> networkWindow(const StoredRating& stored, const cv::Mat& image) const;

  std::string faceSegmenter;
  cv::Size landscapeInput;
  cv::Size leastSize;
  std::string identityWithFaces;
  std::string identityWithoutFaces;
};

}  // namespace vyr::host
