#include "BurstFrames.hpp"

#include <stdexcept>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vyr::test {

const std::vector<FrameChange>& burstChanges() {
  static const std::vector<FrameChange> CHANGES = {
      {"original", 0.0, 1.0, 0.0, true},       {"reframed", 0.03, 1.0, 0.0, true},
      {"reframed-more", 0.06, 1.0, 0.0, true}, {"darker", 0.02, 0.55, 0.0, false},
      {"brighter", 0.02, 1.6, 0.0, false},     {"shaken", 0.01, 1.0, 0.006, false},
      {"shaken-hard", 0.04, 1.0, 0.012, false}};
  return CHANGES;
}

cv::Mat changedFrame(const cv::Mat& photograph, const FrameChange& change) {
  // A copy: OpenCV writes into a destination of the right size in place, which would change
  // the photograph itself while it is read.
  cv::Mat frame = photograph.clone();
  if (change.crop > 0.0) {
    // Two thirds of the cut on the left and the top, a third on the right and the bottom.
    const int cutWidth = static_cast<int>(photograph.cols * change.crop);
    const int cutHeight = static_cast<int>(photograph.rows * change.crop);
    const cv::Rect kept(cutWidth * 2 / 3, cutHeight * 2 / 3, photograph.cols - cutWidth,
                        photograph.rows - cutHeight);
    cv::resize(photograph(kept), frame, photograph.size(), 0, 0, cv::INTER_AREA);
  }
  if (change.exposure != 1.0) {
    frame.convertTo(frame, -1, change.exposure);
  }
  if (change.blur > 0.0) {
    cv::GaussianBlur(frame, frame, cv::Size(), change.blur * frame.cols);
  }
  return frame;
}

void writeJpegTakenAt(const std::filesystem::path& file, const cv::Mat& image,
                      const std::string& dateTime, const std::string& subSeconds) {
  if (!cv::imwrite(file.string(), image, {cv::IMWRITE_JPEG_QUALITY, 92})) {
    throw std::runtime_error("cannot write " + file.string());
  }
  auto written = Exiv2::ImageFactory::open(file.string());
  written->readMetadata();
  Exiv2::ExifData& exif = written->exifData();
  exif["Exif.Photo.DateTimeOriginal"] = dateTime;
  if (!subSeconds.empty()) {
    exif["Exif.Photo.SubSecTimeOriginal"] = subSeconds;
  }
  written->writeMetadata();
}

}  // namespace vyr::test
