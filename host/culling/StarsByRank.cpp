#include "StarsByRank.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>

namespace vyr::host {

namespace {

// The tenths of a run above a score from which it falls to the next star: five stars for the
// best tenth, down to one star for the last tenth. Counted in whole tenths, so that a run of
// ten gives exactly one frame each tenth.
constexpr std::array<std::size_t, 4> TENTHS_ABOVE = {1, 3, 7, 9};

}  // namespace

std::vector<int> starsByRank(const std::vector<float>& scores) {
  std::vector<float> descending = scores;
  std::sort(descending.begin(), descending.end(), std::greater<>());
  std::vector<int> stars;
  stars.reserve(scores.size());
  for (const float score : scores) {
    const auto above = static_cast<std::size_t>(
        std::lower_bound(descending.begin(), descending.end(), score, std::greater<>()) -
        descending.begin());
    int earned = 5;
    for (const std::size_t tenths : TENTHS_ABOVE) {
      earned -= above * 10 >= tenths * scores.size() ? 1 : 0;
    }
    stars.push_back(earned);
  }
  return stars;
}

}  // namespace vyr::host
