/*
 * Keeps a rectangle as centre, width, height and angle in degrees, with positions and sizes
 * relative to the image. The upper-left corner is not stored but derived from the centre, so the
 * two cannot disagree. Each path that sets the angle reduces it first, and cutting pixels is left
 * to region_box. Sizes and positions are stored unchecked; getRoi is where values that are not
 * finite get rejected.
 */
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>

#include <stdexcept>

#include "vyr/algorithms/segmentation/RegionBox.hpp"

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::segmentation {

namespace {

constexpr error_handling::UnitErrors ERRORS{"RectangularImageRegion::"};

}  // namespace

// Corner (0.2, 0.4) with width 0.2 and height 0.4 becomes centre (0.3, 0.6) before the
// centre-based constructor takes over with angle 0.
RectangularImageRegion::RectangularImageRegion(const std::string& segmenter, int localIndex,
                                               int globalIndex,
                                               const std::pair<float, float>& upperLeft,
                                               float width, float height)
    : RectangularImageRegion(segmenter, localIndex, globalIndex,
                             region_box::centerFromUpperLeft(upperLeft, width, height), width,
                             height, 0.0f) {}

// The angle is stored reduced: 450 becomes 90 and -450 becomes -90.
RectangularImageRegion::RectangularImageRegion(const std::string& segmenter, int localIndex,
                                               int globalIndex,
                                               const std::pair<float, float>& center, float width,
                                               float height, float angle)
    : ImageRegion(segmenter, localIndex, globalIndex),
      center(center),
      width(width),
      height(height),
      angle(region_box::reducedAngle(angle)) {
  regionType = RegionType::RECTANGLE;
}

RectangularImageRegion::~RectangularImageRegion() = default;

RectangularImageRegion* RectangularImageRegion::clone() const {
  return new RectangularImageRegion(*this);
}

// The check comes before the assignment, so a rejected type leaves the region as it was.
void RectangularImageRegion::setRegionType(const RegionType& type) {
  if (type != RegionType::RECTANGLE) {
    throw ERRORS.runtimeError("setRegionType Illegal region type! (" +
                              std::to_string(static_cast<std::uint32_t>(type)) + ")");
  }
  regionType = type;
}

cv::Mat RectangularImageRegion::getRoi(const cv::Mat& image) const {
  return region_box::boxRoi(image, center, width, height, angle);
}

// Uses the width and height held at this moment, so set the size before the corner; a later size
// change moves the corner again.
void RectangularImageRegion::setUpperLeft(const std::pair<float, float>& upperLeft) {
  center = region_box::centerFromUpperLeft(upperLeft, width, height);
}

// The angle plays no part: for a turned box this is the corner it had before turning.
std::pair<float, float> RectangularImageRegion::getUpperLeft() const {
  return region_box::upperLeftFromCenter(center, width, height);
}

void RectangularImageRegion::setCenter(const std::pair<float, float>& center) {
  this->center = center;
}

std::pair<float, float> RectangularImageRegion::getCenter() const { return center; }

// The centre stays put, so the box grows to both sides: with centre x 0.5, going from width 0.2 to
// 0.4 moves the left edge from 0.4 to 0.3.
void RectangularImageRegion::setWidth(float width) { this->width = width; }

float RectangularImageRegion::getWidth() const { return width; }

void RectangularImageRegion::setHeight(float height) { this->height = height; }

float RectangularImageRegion::getHeight() const { return height; }

void RectangularImageRegion::setAngle(float angle) {
  this->angle = region_box::reducedAngle(angle);
}

float RectangularImageRegion::getAngle() const { return angle; }

bool RectangularImageRegion::isRotated() const { return region_box::isRotated(angle); }

}  // namespace vyr::algorithms::segmentation
