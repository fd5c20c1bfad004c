// The host's module of OpenCV's image codecs (see ImageCodecs.hpp).
#include "ImageCodecs.hpp"

#include <opencv2/imgcodecs.hpp>

namespace {

// Without IMREAD_UNCHANGED OpenCV applies the EXIF orientation and gives one channel for grey
// files and three for every other layout, alpha dropped; ANYDEPTH keeps 16-bit samples so
// that the host scales them rather than OpenCV truncating them.
constexpr int DECODE_FLAGS = cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH;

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
