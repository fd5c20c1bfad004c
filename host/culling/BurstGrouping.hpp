#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rating/FileRating.hpp"

namespace vyr::host {

/// What grouping knows of one rated frame.
struct BurstFrame {
  /// Names the frame for its group's id: the same for the same file in every run (its
  /// absolute path).
  std::string key;
  /// Seconds of the camera's clock, when the metadata gives them.
  std::optional<double> captureTime;
  /// The frame's visual hash (culling/VisualHash.hpp), when it could be made.
  std::optional<std::uint64_t> visualHash;
  float score = 0.0F;
  /// The frame's sharpness (culling/FrameLook.hpp), when its picture was seen.
  std::optional<double> sharpness;
  /// A frame a photographer would not keep whatever its score: eyes closed, blurred.
  bool flawed = false;
};

/// When two frames are one scene: taken at most `timeWindowSeconds` apart, each frame within
/// that of the group's latest, and their visual hashes at most `hashDistance` bits apart.
struct GroupingSettings {
  double timeWindowSeconds = 3.0;
  int hashDistance = 16;
};

/// The group of every frame, in the order given. Frames with a capture time form groups in
/// the order they were taken: a frame joins the group, among those whose latest frame lies
/// within the window, that holds the frame nearest to it in hash, when that is near enough.
/// Frames without a capture time are grouped by their hashes alone, with each other (copies
/// and exports of one photograph); a frame without a hash is a group of its own. Every group,
/// one frame or many, names one pick: the best score among its frames that are neither flawed
/// nor soft (less than a quarter as sharp as the group's sharpest frame: shaken or out of
/// focus, which a frame's own score may miss), else the best score; on equal scores the first
/// frame. A group's id is made from the key of its
/// first frame (the earliest, else the first given), so that a run over the same files gives
/// the same ids.
std::vector<GroupMembership> groupFrames(const std::vector<BurstFrame>& frames,
                                         const GroupingSettings& settings);

/// The id of a group whose first frame has the key `key`: 12 hexadecimal digits.
std::string groupId(const std::string& key);

}  // namespace vyr::host
