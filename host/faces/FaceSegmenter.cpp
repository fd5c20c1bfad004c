/*
 * Turns the detector's faces into regions of the wrapped image and into reports for the caller.
 * Each face is reported first, then optionally checked by the eye meter, and only a face that
 * passes is added to both. The regions and the returned reports therefore stay in step.
 */
#include "FaceSegmenter.hpp"

#include <memory>
#include <utility>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/algorithms/segmentation/RegionType.hpp>

namespace vyr::host {

FaceSegmenter::FaceSegmenter(std::string name, std::unique_ptr<FaceDetector> detector,
                             const EyeOpennessMeter* eyes)
    : name(std::move(name)), detector(std::move(detector)), eyes(eyes) {}

std::vector<FaceReport> FaceSegmenter::segment(algorithms::misc::ImageWrapper& image,
                                               const cv::Mat& searchImage) {
  const cv::Mat& original = image.getOriginal(0);
  std::vector<FaceReport> reports;
  if (!detector) {
    return reports;
  }
  for (const DetectedFace& face : detector->detect(searchImage)) {
    FaceReport report;
    report.box = face.box;
    report.confidence = face.confidence;
    if (eyes != nullptr) {
      report.eyes = eyes->measure(original, face);
      // Both conditions are needed to drop a face: 0.7 without an eye measurement goes, 0.85
      // without one stays with empty eyes. Without a meter no face is dropped.
      if (!report.eyes && face.confidence < SURE_CONFIDENCE) {
        continue;
      }
    }
    // The size of `reports` counts kept faces only, so dropping the first of three numbers the
    // others 0 and 1.
    auto region = std::make_shared<algorithms::segmentation::FaceImageRegion>(
        name, static_cast<int>(reports.size()), image.getNextGlobalIndex(),
        std::make_pair(face.box.x, face.box.y), face.box.width, face.box.height,
        algorithms::segmentation::RegionType::FACE_4);
    // The detector gives the eyes' centres but not their size, so the eye sizes keep their
    // defaults.
    if (face.rightEye && face.leftEye) {
      region->setRightEye({face.rightEye->x, face.rightEye->y}, -1.0F, -1.0F, 0.0F);
      region->setLeftEye({face.leftEye->x, face.leftEye->y}, -1.0F, -1.0F, 0.0F);
    }
    image.addImageRegion(std::move(region));
    reports.push_back(report);
  }
  return reports;
}

}  // namespace vyr::host
