/*
 * Prepares a run's rated files for groupFrames and writes the groups back to them. Each rating is
 * first reduced to a score and a flaw verdict from isFlawed, which isRejected shares, so both
 * judge a frame by the same rule.
 */
#include "RunGrouping.hpp"

#include <algorithm>
#include <filesystem>


namespace vyr::host {

namespace {

// The cause whose tag says the photograph is out of focus.
constexpr const char* BLUR_CAUSE = "blur";

}  // namespace

bool isFlawed(const Rating& rating, const HostConfiguration& configuration) {
  if (rating.faces && std::any_of(rating.faces->begin(), rating.faces->end(),
                                  [](const FaceReport& face) { return face.eyesClosed == true; })) {
    return true;
  }
  // Without configured causes there is no blur threshold, and only the eyes can flaw a frame.
  if (!configuration.causes) {
    return false;
  }
  // Tags and strengths belong together by position, so the shorter list ends the search. A
  // strength equal to the threshold is not a flaw.
  for (std::size_t index = 0;
       index < configuration.causes->tags.size() && index < rating.causes.size(); ++index) {
    const CauseTag& cause = configuration.causes->tags[index];
    if (cause.name == BLUR_CAUSE && rating.causes[index].strength > cause.threshold) {
      return true;
    }
  }
  return false;
}

bool isRejected(const Rating& rating, const HostConfiguration& configuration) {
  const std::optional<float>& rejectBelow = configuration.starRatings.rejectBelow;
  return (rejectBelow && rating.score < *rejectBelow) || isFlawed(rating, configuration);
}

void groupRatedFiles(std::vector<FileRating>& outcomes, const HostConfiguration& configuration,
                     const FrameLooksByFile& looks, const GroupingSettings& settings) {
  std::vector<BurstFrame> frames;
  // Points into outcomes, which must not grow or shrink until the groups are written.
  std::vector<FileRating*> rated;
  for (FileRating& outcome : outcomes) {
    if (!outcome.rating) {
      continue;
    }
    BurstFrame frame;
    // "./a.jpg" and "a.jpg" give one key, which keeps group ids the same however the path was
    // typed.
    frame.key = std::filesystem::absolute(outcome.path).lexically_normal().string();
    frame.captureTime = looks.captureTimeOf(outcome.path);
    if (const std::optional<FrameLook> look = looks.find(outcome.path)) {
      frame.visualHash = look->hash;
      frame.sharpness = look->sharpness;
    }
    frame.score = outcome.rating->score;
    frame.flawed = isFlawed(*outcome.rating, configuration);
    frames.push_back(std::move(frame));
    rated.push_back(&outcome);
  }
  const std::vector<GroupMembership> memberships = groupFrames(frames, settings);
  // frames and rated grew together: if the second of three files failed, rated[1] and
  // memberships[1] both belong to the third.
  for (std::size_t index = 0; index < rated.size(); ++index) {
    rated[index]->group = memberships[index];
  }
}

}  // namespace vyr::host
