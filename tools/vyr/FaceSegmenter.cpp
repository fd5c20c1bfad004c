/*
 * Runs the face detector on an image, adds each box found to that same image as a face region, and
 * returns the boxes.
 */
#include "FaceSegmenter.hpp"

#include <memory>
#include <utility>

#include <vyr/vyr.hpp>

namespace vyr::host {

FaceSegmenter::FaceSegmenter(std::string name, const std::string& cascadeFile)
    : name(std::move(name)), detector(cascadeFile) {}

std::vector<cv::Rect2f> FaceSegmenter::segment(algorithms::misc::ImageWrapper& image) {
  const std::vector<cv::Rect2f> faces = detector.detect(image.getOriginal(0));
  // The position counts from 0 in each call, while the global index is drawn from the image for
  // each region.
  for (std::size_t position = 0; position < faces.size(); ++position) {
    const cv::Rect2f& box = faces[position];
    // The cascade finds no eyes, so the eye fields keep their defaults.
    image.addImageRegion(std::make_shared<const algorithms::segmentation::FaceImageRegion>(
        name, static_cast<int>(position), image.getNextGlobalIndex(), std::make_pair(box.x, box.y),
        box.width, box.height, algorithms::segmentation::RegionType::FACE_4));
  }
  return faces;
}

}  // namespace vyr::host
