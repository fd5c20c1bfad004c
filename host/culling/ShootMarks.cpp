/*
 * Decides the stars and label for each rated file's sidecar. Stars come from rank or bands, then
 * rejection overrides them; labels rely on the groups already set in the outcomes.
 */
#include "ShootMarks.hpp"

#include "RunGrouping.hpp"
#include "StarsByRank.hpp"

namespace vyr::host {

namespace {

constexpr int REJECTED = -1;

}  // namespace

std::vector<SidecarMarks> shootMarks(const std::vector<FileRating>& outcomes,
                                     const HostConfiguration& configuration,
                                     const MarkingSettings& settings) {
  std::vector<const FileRating*> rated;
  std::vector<float> scores;
  for (const FileRating& outcome : outcomes) {
    if (outcome.rating) {
      rated.push_back(&outcome);
      scores.push_back(outcome.rating->score);
    }
  }
  // Rejected frames are ranked too, so turning rejection on does not move the others' stars. Left
  // empty in band mode, where it is not indexed.
  const std::vector<int> ranked = settings.starsByRank ? starsByRank(scores) : std::vector<int>();
  std::vector<SidecarMarks> marks;
  for (std::size_t index = 0; index < rated.size(); ++index) {
    const FileRating& outcome = *rated[index];
    const float score = outcome.rating->score;
    SidecarMarks mark;
    mark.starRating = settings.starsByRank ? ranked[index] : starRatingFor(score, settings.bands);
    // Comes after the stars so that it wins: a top-ranked frame with closed eyes goes from 5 to
    // -1. It may still be its group's pick and get the label.
    if ((settings.bands.rejectBelow && score < *settings.bands.rejectBelow) ||
        (settings.flawedAsRejected && isFlawed(*outcome.rating, configuration))) {
      mark.starRating = REJECTED;
    }
    // A frame alone is its own pick: a label on every such photograph would say nothing.
    if (settings.pickLabel && outcome.group && outcome.group->pick && outcome.group->size > 1) {
      mark.label = settings.pickLabel;
    }
    marks.push_back(std::move(mark));
  }
  return marks;
}

}  // namespace vyr::host
