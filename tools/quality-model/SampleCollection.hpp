#pragma once

#include <filesystem>
#include <vector>

#include "PhotographSet.hpp"
#include "Samples.hpp"

namespace vyr::tools::quality_model {

// The samples and check images of one photograph.
struct Collected {
  std::vector<Sample> samples;
  std::vector<CheckImage> checkImages;
  std::vector<CheckImage> detailCheckImages;
};

/// The samples of every photograph, at the cover size, at its own size and (training
/// photographs) at a random scale, each pristine and in every degradation, with the features of
/// the network input (and of the pretrained network `pretrainedFeatures`, unless empty), the
/// BRISQUE score and the score of the network landed in `landedFolder`; in the photographs'
/// order.
Collected collectAll(const std::vector<Photograph>& photographs,
                     const std::filesystem::path& landedFolder,
                     const std::filesystem::path& pretrainedFeatures);

}  // namespace vyr::tools::quality_model
