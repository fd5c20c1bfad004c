/*
 * Describes a circular region by centre and radius on top of the common region data, with its kind
 * fixed to CIRCLE.
 */
#include <vyr/algorithms/segmentation/CircularImageRegion.hpp>

#include <stdexcept>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::segmentation {

namespace {

constexpr error_handling::UnitErrors ERRORS{"CircularImageRegion::"};

}  // namespace

CircularImageRegion::CircularImageRegion(const std::string& segmenter, int localIndex,
                                         int globalIndex, const std::pair<float, float>& center,
                                         float radius)
    : ImageRegion(segmenter, localIndex, globalIndex), center(center), radius(radius) {
  // The base constructor leaves the kind UNDEFINED, so it has to be set here.
  regionType = RegionType::CIRCLE;
}

CircularImageRegion::~CircularImageRegion() = default;

// The caller owns the returned copy and must delete it.
CircularImageRegion* CircularImageRegion::clone() const { return new CircularImageRegion(*this); }

// Accepts only the kind the region already has from construction. The check comes before the
// assignment, so a refused call leaves the region unchanged.
void CircularImageRegion::setRegionType(const RegionType& type) {
  if (type != RegionType::CIRCLE) {
    throw ERRORS.runtimeError("setRegionType Illegal region type!");
  }
  regionType = type;
}

cv::Mat CircularImageRegion::getRoi(const cv::Mat& /*image*/) const {
  throw ERRORS.runtimeError("getRoi function not implemented yet");
}

void CircularImageRegion::setCenter(const std::pair<float, float>& center) {
  this->center = center;
}

std::pair<float, float> CircularImageRegion::getCenter() const { return center; }

void CircularImageRegion::setRadius(float radius) { this->radius = radius; }

float CircularImageRegion::getRadius() const { return radius; }

}  // namespace vyr::algorithms::segmentation
