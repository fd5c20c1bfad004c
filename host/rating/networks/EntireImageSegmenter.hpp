#pragma once

#include <string>

#include <vyr/algorithms/misc/ImageWrapper.hpp>

namespace vyr::host {

/// Adds the one region that covers the whole image, the region the tagger rates.
class EntireImageSegmenter {
 public:
  explicit EntireImageSegmenter(std::string name);

  void segment(algorithms::misc::ImageWrapper& image) const;

 private:
  std::string name;
};

}  // namespace vyr::host
