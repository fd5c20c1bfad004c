/*
 * Adds one rectangular region to an image, from (0, 0) with sides of 1.0 relative to its size,
 * under the configured name and the image's next global index.
 */
#include "EntireImageSegmenter.hpp"

#include <memory>
#include <utility>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>

namespace vyr::host {

EntireImageSegmenter::EntireImageSegmenter(std::string name) : name(std::move(name)) {}

void EntireImageSegmenter::segment(algorithms::misc::ImageWrapper& image) const {
  image.addImageRegion(std::make_shared<const algorithms::segmentation::RectangularImageRegion>(
      name, 0, image.getNextGlobalIndex(), std::make_pair(0.0F, 0.0F), 1.0F, 1.0F));
}

}  // namespace vyr::host
