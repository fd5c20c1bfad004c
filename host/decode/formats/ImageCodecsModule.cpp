// The host's module of OpenCV's image codecs (see ImageCodecs.hpp).
#include "ImageCodecs.hpp"

#include <opencv2/imgcodecs.hpp>

namespace {

// The samples as stored: 16-bit ones for the host to scale rather than OpenCV truncating them,
// the alpha channel for the host to lay over white. OpenCV then applies no EXIF orientation.
constexpr int DECODE_FLAGS = cv::IMREAD_UNCHANGED;

cv::Mat decode(const std::vector<std::uint8_t>& bytes) { return cv::imdecode(bytes, DECODE_FLAGS); }

std::vector<unsigned char> encodeJpeg(const cv::Mat& image, int quality) {
  std::vector<unsigned char> encoded;
  cv::imencode(".jpg", image, encoded, {cv::IMWRITE_JPEG_QUALITY, quality});
  return encoded;
}

constexpr vyr::host::ImageCodecs CODECS{&decode, &encodeJpeg};

}  // namespace

extern "C" __attribute__((visibility("default"))) const vyr::host::ImageCodecs* vyrImageCodecs() {
  return &CODECS;
}
