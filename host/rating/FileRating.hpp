#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>

#include "faces/EyeLandmarks.hpp"

namespace vyr::host {

/// The strength in [0, 1] the network gives one cause of low quality.
struct CauseStrength {
  std::string name;
  float strength = 0.0F;
};

/// One face found in a rated image: its box relative to the image, the detector's confidence,
/// and, when the eyes were measured, how open they are and whether both count as closed.
struct FaceReport {
  cv::Rect2f box;
  float confidence = 1.0F;
  std::optional<EyeOpenness> eyes;
  std::optional<bool> eyesClosed;
};

/// One window of the photograph that the detail network rated at full resolution: where it
/// lies, relative to the image like the face boxes, its score and, when the network states
/// causes, the strength of each, in the configuration's order.
struct DetailWindow {
  cv::Rect2f box;
  float score = 0.0F;
  std::vector<CauseStrength> causes;
};

/// What the host's detail network saw: its score (the best of its windows'), the tagger's
/// score of the whole image, the first window it rated (the subject's), relative to the image
/// like the face boxes, every window it rated in the order they were placed, and each cause's
/// strength over the windows (the weakest window's: a defect found everywhere). A rating read
/// back from the results store has the score, the whole image's score and the window alone.
struct DetailRating {
  float score = 0.0F;
  float wholeImageScore = 0.0F;
  cv::Rect2f window;
  std::vector<DetailWindow> windows = {};
  std::vector<CauseStrength> causes = {};
};

/// The rating of one image: the network's score, the tags with their scores (the tagger's,
/// then the host's low or high quality tag, its cause tags and its closed-eyes tag), the faces
/// found, unless faces are not reported, the strength of each cause, in the configuration's
/// order (empty when it names no causes), and the part of the image that the network saw,
/// relative to the image like the face boxes (a rating read back from elsewhere may lack it).
/// With a detail network the score is the mix of the tagger's and the detail network's, and the
/// subject is the box its focus was judged in: the largest face's, else the first window's.
struct Rating {
  float score = 0.0F;
  std::vector<algorithms::tagging::AnnotationResult> tags;
  std::optional<std::vector<FaceReport>> faces;
  std::vector<CauseStrength> causes;
  std::optional<cv::Rect2f> networkWindow;
  std::optional<DetailRating> detail;
  std::optional<cv::Rect2f> subject = {};
  /// For a camera RAW file, whether the image rated is its embedded "preview" or its "raw"
  /// sensor data; empty for every other file.
  std::string decodedFrom = {};
};

/// The group of near-identical frames (a burst) a rated file belongs to, named by an id that
/// is the same in every run over the same files, and whether it is the group's pick.
struct GroupMembership {
  std::string group;
  bool pick = false;
  std::size_t size = 1;
};

/// What became of one input file: a rating, or the reason there is none: the error's message,
/// and for a file that could not be decoded, why (the name of its SkipReason, "unreadable",
/// "not an image", "unsupported format") and the format that is not rated ("GIF"); its group
/// when the run grouped its frames.
struct FileRating {
  std::filesystem::path path;
  std::optional<Rating> rating;
  std::string error;
  std::string skipReason = {};
  std::string unsupportedFormat = {};
  std::optional<GroupMembership> group = {};
};

}  // namespace vyr::host
