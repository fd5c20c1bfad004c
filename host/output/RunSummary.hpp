#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "decode/SkipReason.hpp"
#include "rating/FileRating.hpp"

namespace vyr::host {

/// The count of a run's files by what became of them, for the line that ends the run, so that no
/// file goes unaccounted for: rated, skipped by the folder walk (hidden, not an image by name,
/// a folder reached again), or not rated, by the reason its decoding gave.
class RunSummary {
 public:
  void countSkipped(const SkippedFile& file);
  void countOutcome(const FileRating& outcome);

  /// Whether every file found was rated and the folders held nothing else.
  bool ratedEverything() const {
    return rated > 0 && unrated.empty() && failed == 0 && skipped.empty();
  }

  /// Whether the run had no image file at all to rate.
  bool foundNoImage() const { return rated == 0 && unrated.empty() && failed == 0; }

  /// "12 rated; not rated: 3 not an image, 2 unsupported format (2 GIF), 1 failed; skipped:
  /// 4 hidden", the parts with no file left out; "no image files found" when nothing was
  /// rated or tried.
  std::string text() const;

 private:
  std::size_t rated = 0;
  // Outcomes whose decoding said why, by reason, and those that failed otherwise.
  std::map<std::string, std::size_t> unrated;
  std::map<std::string, std::size_t> unsupportedFormats;
  std::size_t failed = 0;
  // Entries the folder walk left, by reason.
  std::map<std::string, std::size_t> skipped;
};

}  // namespace vyr::host
