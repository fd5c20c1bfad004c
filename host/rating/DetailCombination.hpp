#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "FileRating.hpp"
#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

/// The name of the cause whose tag the subject's window decides.
inline constexpr const char* BLUR_CAUSE = "blur";

/// The rating's score and cause tags once the detail view has rated its windows.
struct DetailCombination {
  /// (1 - share) x the tagger's score + share x the detail score, held below the high quality
  /// threshold when a cause tag is given: min(q, high - 0.001 - 0.05 (1 - q)), at least 0.
  float score = 0.0F;
  /// The best window's score.
  float detailScore = 0.0F;
  /// Each cause's strength over the windows: the weakest window's. Empty without causes.
  std::vector<CauseStrength> detailCauses;
  /// (node, score) of each tag given, in the causes' order: a tag's score is how far its
  /// strength lies above its threshold, scaled to [0, 1], the larger of the tagger's and the
  /// detail view's where both give it.
  std::vector<std::pair<unsigned int, float>> causeTags;
};

/// Combines the tagger's score and cause strengths (`causes`, in the order of `causeTags`; both
/// empty without causes) with the detail view's `windows` (at least one, the subject's first).
/// A cause's tag is given when the tagger's strength lies above its threshold or the windows'
/// strength (the weakest window's) above the detail view's threshold. Blur is judged on the
/// subject, where the detail view can give it: its tag follows the subject's window alone; with
/// an out-of-focus tag, a blurred subject in a frame the tagger finds sharp gets that tag
/// instead of "Blurry", and a sharp subject in a blurred frame gets neither.
DetailCombination combineWithDetail(float score, const std::vector<CauseStrength>& causes,
                                    const std::vector<CauseTag>& causeTags,
                                    const std::vector<DetailWindow>& windows,
                                    const DetailNetworkConfiguration& detail, float highThreshold);

}  // namespace vyr::host
