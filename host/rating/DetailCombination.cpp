#include "DetailCombination.hpp"

#include <algorithm>
#include <stdexcept>

namespace vyr::host {

namespace {

// How far above its threshold a strength lies, scaled to [0, 1]; none at or below it, and none
// for a threshold of 1 or more, which no strength passes.
std::optional<float> above(float strength, float threshold) {
  if (!(strength > threshold) || threshold >= 1.0F) {
    return std::nullopt;
  }
  return (strength - threshold) / (1.0F - threshold);
}

std::optional<float> larger(std::optional<float> first, std::optional<float> second) {
  if (first && second) {
    return std::max(*first, *second);
  }
  return first ? first : second;
}

// The score held below the high quality band, as far below as the score is low, so that a
// defect's tag never stands beside "High technical quality" and the order of scores is kept.
float heldBelowHigh(float score, float highThreshold) {
  constexpr float MARGIN = 0.001F;
  constexpr float SLOPE = 0.05F;
  return std::max(0.0F, std::min(score, highThreshold - MARGIN - SLOPE * (1.0F - score)));
}

}  // namespace

DetailCombination combineWithDetail(float score, const std::vector<CauseStrength>& causes,
                                    const std::vector<CauseTag>& causeTags,
                                    const std::vector<DetailWindow>& windows,
                                    const DetailNetworkConfiguration& detail, float highThreshold) {
  if (windows.empty() || causes.size() != causeTags.size()) {
    throw std::invalid_argument("combineWithDetail: no windows, or causes without their tags");
  }
  DetailCombination combination;
  for (const DetailWindow& window : windows) {
    combination.detailScore = std::max(combination.detailScore, window.score);
  }
  combination.score = (1.0F - detail.share) * score + detail.share * combination.detailScore;
  const bool detailCauses = detail.causes.has_value();
  for (std::size_t cause = 0; cause < causes.size(); ++cause) {
    const std::optional<float> tagger = above(causes[cause].strength, causeTags[cause].threshold);
    if (!detailCauses) {
      if (tagger) {
        combination.causeTags.emplace_back(causeTags[cause].tagIndex, *tagger);
      }
      continue;
    }
    float weakest = windows.front().causes.at(cause).strength;
    for (const DetailWindow& window : windows) {
      weakest = std::min(weakest, window.causes.at(cause).strength);
    }
    combination.detailCauses.push_back({causes[cause].name, weakest});
    const float detailThreshold = detail.causes->tags[cause].threshold;
    if (causes[cause].name == BLUR_CAUSE && detailThreshold < 1.0F) {
      const std::optional<float> subject =
          above(windows.front().causes.at(cause).strength, detailThreshold);
      if (subject && tagger) {
        combination.causeTags.emplace_back(causeTags[cause].tagIndex, std::max(*subject, *tagger));
      } else if (subject) {
        combination.causeTags.emplace_back(
            detail.outOfFocusTagIndex.value_or(causeTags[cause].tagIndex), *subject);
      }
      continue;
    }
    if (const auto given = larger(tagger, above(weakest, detailThreshold))) {
      combination.causeTags.emplace_back(causeTags[cause].tagIndex, *given);
    }
  }
  if (!combination.causeTags.empty()) {
    combination.score = heldBelowHigh(combination.score, highThreshold);
  }
  return combination;
}

}  // namespace vyr::host
