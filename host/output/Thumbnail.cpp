/*
 * Makes small JPEG copies of images and holds them until they are collected by path.
 * thumbnailSource picks the cheaper adequate input, makeThumbnail reduces and encodes it, and
 * ThumbnailsByFile hands the results between threads under its mutex.
 */
#include "Thumbnail.hpp"

#include "decode/formats/ImageCodecs.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

// Enough for a thumbnail viewed at its own size; higher costs size without visible gain.
constexpr int THUMBNAIL_JPEG_QUALITY = 80;

}  // namespace

Thumbnail makeThumbnail(const cv::Mat& image) {
  if (image.empty()) {
    throw std::invalid_argument("makeThumbnail: empty image");
  }
  const int longer = std::max(image.cols, image.rows);
  cv::Mat reduced = image;
  if (longer > THUMBNAIL_LONGER_SIDE) {
    // For 4000 x 3000 the scale is 0.08, giving 320 x 240. The floor of 1 matters for narrow
    // strips: 5000 x 4 would otherwise round to a height of 0.
    const double scale = static_cast<double>(THUMBNAIL_LONGER_SIDE) / longer;
    const cv::Size size(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(image.rows * scale))));
    cv::resize(image, reduced, size, 0.0, 0.0, cv::INTER_AREA);
  }
  Thumbnail thumbnail;
  thumbnail.size = reduced.size();
  thumbnail.jpeg = imageCodecs().encodeJpeg(reduced, THUMBNAIL_JPEG_QUALITY);
  return thumbnail;
}

// Returns a reference to one of its arguments, so both must outlive its use. With a decoded side
// of 4000, a copy of 448 is chosen and one of 224 is not.
const cv::Mat& thumbnailSource(const cv::Mat& decoded, const cv::Mat& resized) {
  const int resizedSide = std::max(resized.cols, resized.rows);
  const bool reducedEnough =
      resizedSide >= THUMBNAIL_LONGER_SIDE && resizedSide <= std::max(decoded.cols, decoded.rows);
  return reducedEnough ? resized : decoded;
}

void ThumbnailsByFile::add(const std::filesystem::path& file, Thumbnail thumbnail) {
  const std::lock_guard<std::mutex> lock(mutex);
  thumbnails.emplace(file, std::move(thumbnail));
}

std::optional<Thumbnail> ThumbnailsByFile::take(const std::filesystem::path& file) {
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = thumbnails.find(file);
  if (found == thumbnails.end()) {
    return std::nullopt;
  }
  // Moved out before the erase, which destroys the stored entry.
  Thumbnail thumbnail = std::move(found->second);
  thumbnails.erase(found);
  return thumbnail;
}

}  // namespace vyr::host
