#pragma once

#include <optional>
#include <string>
#include <vector>

#include "configuration/HostConfiguration.hpp"
#include "rating/FileRating.hpp"
#include "store/XmpSidecar.hpp"

namespace vyr::host {

/// How the sidecars of a run mark its frames.
struct MarkingSettings {
  /// Stars by each score's rank in the run (culling/StarsByRank.hpp) rather than by `bands`.
  bool starsByRank = false;
  /// The bands of the stars; their reject band holds in both modes.
  StarRatingBands bands;
  /// A flawed frame (culling/RunGrouping.hpp) is written as rejected (-1) whatever its score.
  bool flawedAsRejected = false;
  /// The label of the pick of each group of more than one frame; none leaves labels alone.
  std::optional<std::string> pickLabel;
};

/// The marks of the sidecar of every rated file in `outcomes`, in their order; files without a
/// rating are left out.
std::vector<SidecarMarks> shootMarks(const std::vector<FileRating>& outcomes,
                                     const HostConfiguration& configuration,
                                     const MarkingSettings& settings);

}  // namespace vyr::host
