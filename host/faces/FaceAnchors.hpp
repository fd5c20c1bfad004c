#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#include "FaceDetector.hpp"

namespace vyr::host {

/// The anchor grid of a single-shot face detector of the BlazeFace family: a square input
/// divided into cells per stride, each cell holding the same number of anchors of a fixed
/// size. Consecutive equal strides share one grid and add their anchors to its cells.
struct AnchorLayout {
  int inputSize = 0;
  std::vector<int> strides;
  /// Whether each stride adds a second anchor per cell (MediaPipe's interpolated scale).
  bool interpolatedAnchor = false;
};

/// The anchor centres in the order the network reports its boxes: grid by grid, row by row,
/// cell by cell, anchor by anchor; relative to the input side.
std::vector<cv::Point2f> anchorCentres(const AnchorLayout& layout);

/// The raw values the network reports per anchor: box centre, width and height, then six
/// key points (eyes, nose tip, mouth, ears), each an x, y pair, all in input pixels and
/// relative to the anchor.
constexpr std::size_t VALUES_PER_ANCHOR = 16;

/// A face of the network's input square, before overlapping ones are merged.
struct Candidate {
  cv::Rect2f box;  // relative to the input side
  float score = 0.0F;
  cv::Point2f rightEye;
  cv::Point2f leftEye;
};

/// The anchors whose score (the logistic function of the raw score) reaches `minimumScore`,
/// decoded. `boxes` holds VALUES_PER_ANCHOR values per anchor, `scores` one.
std::vector<Candidate> decodeCandidates(const std::vector<float>& boxes,
                                        const std::vector<float>& scores,
                                        const std::vector<cv::Point2f>& anchors, int inputSize,
                                        float minimumScore);

/// Merges candidates that overlap by more than `overlapThreshold` (intersection over union)
/// the way BlazeFace was meant to be read: the strongest candidate keeps its score, and its box
/// and eyes become the score-weighted mean of it and every candidate it overlaps. Strongest
/// first.
std::vector<Candidate> mergeOverlapping(std::vector<Candidate> candidates, float overlapThreshold);

/// Intersection over union of two boxes; 0 when either is empty.
float intersectionOverUnion(const cv::Rect2f& first, const cv::Rect2f& second);

}  // namespace vyr::host
