#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "rating/FileRating.hpp"

namespace vyr::host {

/// A thumbnail as the page loads it: its file's URL relative to the page, and its size.
struct ThumbnailLink {
  std::string url;
  cv::Size size;
};

/// One photograph of a contact sheet: what became of it, and what the sheet shows of it.
struct ContactSheetEntry {
  /// The path shown and linked to; made absolute by the writer when it is relative.
  FileRating outcome;
  /// The thumbnail of the image as rated; without one the card shows an empty frame.
  std::optional<ThumbnailLink> thumbnail;
  /// The file's modification time, in seconds since the epoch, when known.
  std::optional<std::int64_t> modified;
  /// Whether the run counts the photograph among those a photographer drops
  /// (culling/RunGrouping.hpp).
  bool rejected = false;
};

/// A cause the network states, with the strength above which the run tags it.
struct CauseThreshold {
  std::string name;
  float threshold = 0.0F;
};

/// What the sheet shows of the run as a whole.
struct ContactSheetSettings {
  float lowThreshold = 0.0F;
  float highThreshold = 1.0F;
  /// When the sheet was made, as shown on it.
  std::string created;
  /// The causes the network states, in the configuration's order; the page filters by each.
  std::vector<CauseThreshold> causes;
};

/// Writes one HTML page of the entries: cards of the rated ones (thumbnail, score, tags, faces,
/// the window the network saw, causes), a histogram of the scores, and the files that could not
/// be rated with their reasons. Its larger view draws each face with its eyes' state, the
/// subject and the windows the detail view rated, each with its score and strongest cause. It loads
/// nothing but the thumbnails it links, as their cards scroll into view, and the photographs
/// themselves in its larger view; text from files reaches the page as data and is only ever shown
/// as text.
void writeContactSheet(const std::vector<ContactSheetEntry>& entries,
                       const ContactSheetSettings& settings, std::ostream& output);

/// Writes the entries as the page's embedded data: JSON in which '<', '>' and '&' appear only
/// as escapes, so that no file name can end the script element that holds it.
void writeContactSheetData(const std::vector<ContactSheetEntry>& entries,
                           const ContactSheetSettings& settings, std::ostream& output);

/// A file URL of an absolute path, every byte but unreserved ones and '/' percent-encoded.
std::string fileUrl(const std::filesystem::path& absolutePath);

/// A URL of a relative path, encoded as fileUrl encodes.
std::string relativeUrl(const std::filesystem::path& relativePath);

}  // namespace vyr::host
