#pragma once

#include <vector>

namespace vyr::host {

/// Stars 1 to 5 for each score by its rank among `scores`, so that the stars spread over a
/// shoot whatever its level: the best tenth five stars, the next fifth four, the next two
/// fifths three, the next fifth two, the last tenth one. A score's rank is the share of the
/// scores above it, so that equal scores earn equal stars.
std::vector<int> starsByRank(const std::vector<float>& scores);

}  // namespace vyr::host
