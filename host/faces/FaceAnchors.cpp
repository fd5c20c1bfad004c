/*
 * Turns a face network's raw output into a short list of faces. The anchor centres are laid out
 * first, then each anchor's score and box values are decoded against its centre, and finally
 * overlapping candidates are blended into one. Scores, boxes and anchors are matched purely by
 * index, so the anchors must be in the order of the network's outputs. Positions are fractions of
 * the square input's side from the anchors onwards.
 */
#include "FaceAnchors.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vyr::host {

// Neighbouring layers of equal stride share one grid, and their anchors lie together in each cell.
// With input 128, strides 8, 16, 16, 16 and the interpolated anchor, this gives 16 x 16 x 2 + 8 x
// 8 x 6 = 896 centres.
std::vector<cv::Point2f> anchorCentres(const AnchorLayout& layout) {
  std::vector<cv::Point2f> centres;
  for (std::size_t first = 0; first < layout.strides.size();) {
    const int stride = layout.strides[first];
    std::size_t last = first;
    while (last < layout.strides.size() && layout.strides[last] == stride) {
      ++last;
    }
    const std::size_t perCell = (last - first) * (layout.interpolatedAnchor ? 2 : 1);
    // Rounds up, so that a partial cell at the edge still counts.
    const int cells = (layout.inputSize + stride - 1) / stride;
    for (int row = 0; row < cells; ++row) {
      for (int column = 0; column < cells; ++column) {
        // Anchors sit in the middle of their cell.
        const cv::Point2f centre((static_cast<float>(column) + 0.5F) / static_cast<float>(cells),
                                 (static_cast<float>(row) + 0.5F) / static_cast<float>(cells));
        centres.insert(centres.end(), perCell, centre);
      }
    }
    first = last;
  }
  return centres;
}

namespace {

// MediaPipe clips raw scores to this before the logistic function.
constexpr float SCORE_CLIP = 100.0F;

float logistic(float raw) {
  const float clipped = std::clamp(raw, -SCORE_CLIP, SCORE_CLIP);
  return 1.0F / (1.0F + std::exp(-clipped));
}

}  // namespace

std::vector<Candidate> decodeCandidates(const std::vector<float>& boxes,
                                        const std::vector<float>& scores,
                                        const std::vector<cv::Point2f>& anchors, int inputSize,
                                        float minimumScore) {
  // The loop below indexes all three without bounds checks, so their sizes must agree first.
  if (scores.size() != anchors.size() || boxes.size() != anchors.size() * VALUES_PER_ANCHOR) {
    throw std::runtime_error("the face network gives " + std::to_string(scores.size()) +
                             " scores and " + std::to_string(boxes.size()) + " box values for " +
                             std::to_string(anchors.size()) + " anchors");
  }
  const auto side = static_cast<float>(inputSize);
  std::vector<Candidate> candidates;
  for (std::size_t anchor = 0; anchor < anchors.size(); ++anchor) {
    const float score = logistic(scores[anchor]);
    if (score < minimumScore) {
      continue;
    }
    const float* values = boxes.data() + anchor * VALUES_PER_ANCHOR;
    const cv::Point2f& origin = anchors[anchor];
    // Offsets are in input pixels, relative to the anchor: 12.8 on a side of 128 from an anchor at
    // 0.5 gives 0.6.
    const float centreX = values[0] / side + origin.x;
    const float centreY = values[1] / side + origin.y;
    const float width = values[2] / side;
    const float height = values[3] / side;
    Candidate candidate;
    candidate.box = {centreX - width / 2.0F, centreY - height / 2.0F, width, height};
    candidate.score = score;
    candidate.rightEye = {values[4] / side + origin.x, values[5] / side + origin.y};
    candidate.leftEye = {values[6] / side + origin.x, values[7] / side + origin.y};
    candidates.push_back(candidate);
  }
  return candidates;
}

float intersectionOverUnion(const cv::Rect2f& first, const cv::Rect2f& second) {
  // An empty box overlaps nothing, not even itself; this also keeps the divisor above zero.
  if (first.area() <= 0.0F || second.area() <= 0.0F) {
    return 0.0F;
  }
  const float common = (first & second).area();
  return common / (first.area() + second.area() - common);
}

// Each round takes the strongest candidate left and averages it with those overlapping it,
// weighted by score: left edges 0.10 and 0.15 with scores 0.9 and 0.6 give 0.12. The merged face
// keeps the strongest score.
std::vector<Candidate> mergeOverlapping(std::vector<Candidate> candidates, float overlapThreshold) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<Candidate> merged;
  while (!candidates.empty()) {
    const Candidate strongest = candidates.front();
    std::vector<Candidate> rest;
    float weight = 0.0F;
    cv::Point2f corner, far, rightEye, leftEye;
    for (const Candidate& candidate : candidates) {
      // The strongest joins its own group even with an empty box; otherwise it would return to the
      // rest and the loop would not end.
      if (intersectionOverUnion(strongest.box, candidate.box) > overlapThreshold ||
          &candidate == &candidates.front()) {
        weight += candidate.score;
        corner += candidate.score * candidate.box.tl();
        far += candidate.score * candidate.box.br();
        rightEye += candidate.score * candidate.rightEye;
        leftEye += candidate.score * candidate.leftEye;
      } else {
        rest.push_back(candidate);
      }
    }
    // The group's scores must add up to more than zero.
    corner /= weight;
    far /= weight;
    merged.push_back(
        {cv::Rect2f(corner, far), strongest.score, rightEye / weight, leftEye / weight});
    // The rest is still sorted, so its front is again the strongest.
    candidates = std::move(rest);
  }
  return merged;
}

}  // namespace vyr::host
