#pragma once

#include <vector>

#include "BurstGrouping.hpp"
#include "FrameLook.hpp"
#include "configuration/HostConfiguration.hpp"
#include "rating/FileRating.hpp"

namespace vyr::host {

/// Whether a rating shows a frame a photographer would drop whatever its score: a face with
/// both eyes closed, or the blur cause above its threshold.
bool isFlawed(const Rating& rating, const HostConfiguration& configuration);

/// Whether a photographer would drop the frame: flawed, or scored below the configuration's
/// reject band.
bool isRejected(const Rating& rating, const HostConfiguration& configuration);

/// Sets the group of every rated file of a run, from its capture time (given in `looks`, else
/// read here: call it on one thread, while no sidecar is written), its look in `looks` and its
/// rating. Files
/// that failed keep no group.
void groupRatedFiles(std::vector<FileRating>& outcomes, const HostConfiguration& configuration,
                     const FrameLooksByFile& looks, const GroupingSettings& settings);

}  // namespace vyr::host
