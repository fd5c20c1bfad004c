/*
 * Keeps a region outlined by a list of float pairs, next to the segmenter name and indices handed
 * to ImageRegion. The constructor sets the type to POLYGON and setRegionType accepts no other
 * value, so the tag cannot drift from the class. Points are not checked on the way in: an empty
 * list is stored as given.
 */
#include <vyr/algorithms/segmentation/PolygonalImageRegion.hpp>

#include <stdexcept>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::segmentation {

namespace {

constexpr error_handling::UnitErrors ERRORS{"PolygonalImageRegion::"};

}  // namespace

PolygonalImageRegion::PolygonalImageRegion(const std::string& segmenter, int localIndex,
                                           int globalIndex,
                                           const std::vector<std::pair<float, float>>& polygon)
    : ImageRegion(segmenter, localIndex, globalIndex), polygon(polygon) {
  regionType = RegionType::POLYGON;
}

PolygonalImageRegion::~PolygonalImageRegion() = default;

// The copy is allocated with new, so the caller has to delete it or hand it to a smart pointer.
PolygonalImageRegion* PolygonalImageRegion::clone() const {
  return new PolygonalImageRegion(*this);
}

void PolygonalImageRegion::setRegionType(const RegionType& type) {
  if (type != RegionType::POLYGON) {
    throw ERRORS.runtimeError("setRegionType Illegal region type!");
  }
  regionType = type;
}

cv::Mat PolygonalImageRegion::getRoi(const cv::Mat& /*image*/) const {
  throw ERRORS.runtimeError("getRoi function not implemented yet");
}

void PolygonalImageRegion::setPolygon(const std::vector<std::pair<float, float>>& polygon) {
  this->polygon = polygon;
}

std::vector<std::pair<float, float>> PolygonalImageRegion::getPolygon() const { return polygon; }

}  // namespace vyr::algorithms::segmentation
