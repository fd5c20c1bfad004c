/*
 * Holds what all region kinds share: the segmenter's name, two indices and a kind that stays
 * UNDEFINED until a derived class sets it.
 */
#include <vyr/algorithms/segmentation/ImageRegion.hpp>

namespace vyr::algorithms::segmentation {

ImageRegion::ImageRegion() : ImageRegion("", 0, -1) {}

ImageRegion::ImageRegion(const std::string& segmenter, int localIndex, int globalIndex)
    : regionType(RegionType::UNDEFINED),
      segmenter(segmenter),
      localIndex(localIndex),
      globalIndex(globalIndex) {}

ImageRegion::~ImageRegion() = default;

std::string ImageRegion::getSegmenter() const { return segmenter; }

RegionType ImageRegion::getRegionType() const { return regionType; }

int ImageRegion::getLocalIndex() const { return localIndex; }

// The text archive does not store this index, so a region read back keeps the one it was
// constructed with.
int ImageRegion::getGlobalIndex() const { return globalIndex; }

}  // namespace vyr::algorithms::segmentation
