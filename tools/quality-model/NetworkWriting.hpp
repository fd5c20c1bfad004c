#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "QualityNetworkGraph.hpp"
#include "SampleCollection.hpp"

namespace vyr::tools::quality_model {

/// What the builder writes: the default network with its score and cause heads, over the
/// pretrained network `pretrainedFeatures` (none when empty), and the host's detail network.
struct BuiltNetworks {
  QualityHead head;
  std::vector<QualityHead> causeHeads;
  QualityHead detailHead;
  double detailWeight;
};

/// Writes image-quality.{xml,bin} with its cause list and image-quality-detail.{xml,bin} into
/// `folder`, and checks each written network against its heads on the kept images. Throws
/// std::runtime_error when a written network does not compute its heads.
void writeNetworks(const std::filesystem::path& folder, const BuiltNetworks& networks,
                   const Collected& collected, const std::string& pretrainedFeatures);

}  // namespace vyr::tools::quality_model
