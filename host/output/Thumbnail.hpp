#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::host {

/// The longer side of a contact sheet's thumbnails: sharp on a card of a high-density screen,
/// small enough that thousands of them make a page a browser opens quickly.
constexpr int THUMBNAIL_LONGER_SIDE = 320;

/// A small copy of an image, JPEG-encoded.
struct Thumbnail {
  std::vector<unsigned char> jpeg;
  cv::Size size;
};

/// A thumbnail of an 8-bit BGR or grey image, reduced (never enlarged) so that its longer side
/// is at most THUMBNAIL_LONGER_SIDE. Throws std::invalid_argument for an empty image.
Thumbnail makeThumbnail(const cv::Mat& image);

/// What a thumbnail of an image is best made from, given the image as decoded and a resized
/// copy of the whole of it: the copy when it is a reduction that still has THUMBNAIL_LONGER_SIDE
/// pixels on its longer side (the thumbnail then costs little), otherwise the decoded image (an
/// enlarged copy would add nothing but blur).
const cv::Mat& thumbnailSource(const cv::Mat& decoded, const cv::Mat& resized);

/// Thumbnails made on worker threads, kept by file until the file's outcome is delivered. A
/// file named twice has two thumbnails, one for each of its outcomes.
class ThumbnailsByFile {
 public:
  void add(const std::filesystem::path& file, Thumbnail thumbnail);
  /// One of the file's thumbnails, removed from here; none when the file was not rated.
  std::optional<Thumbnail> take(const std::filesystem::path& file);

 private:
  std::mutex mutex;  // guards thumbnails
  std::multimap<std::filesystem::path, Thumbnail> thumbnails;
};

}  // namespace vyr::host
