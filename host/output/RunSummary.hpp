#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "decode/SkipReason.hpp"
#include "rating/FileRating.hpp"

namespace vyr::host {

/// What a run did, for the line that ends it, so that no file goes unaccounted for: how many
/// photographs were rated (and how fast), how many of them were taken unchanged from the results
/// store, the files not rated by reason (the reason their decoding gave, "unreadable", "not an
/// image", "unsupported format" with the formats named, or the failure's message), and what the
/// folder walk skipped (hidden, not an image by name, a folder reached again).
class RunSummary {
 public:
  void countSkipped(const SkippedFile& file);
  /// A file rated, now or from the store, or not rated; failures whose messages differ only in
  /// their detail in parentheses count as one reason.
  void countOutcome(const FileRating& outcome);
  /// How many of the rated files were taken unchanged from the store.
  void setUnchanged(std::size_t count) { unchanged = count; }

  /// Whether every file found was rated and the folders held nothing else.
  bool ratedEverything() const { return rated > 0 && notRated.empty() && skipped.empty(); }

  /// Whether the run had no image file at all to rate.
  bool foundNoImage() const { return rated == 0 && notRated.empty(); }

  /// "vyr: rated 12 photographs in 3.4 s (3.5 per second); 2 unchanged in the store; 6 not
  /// rated: 2 not an image, 1 unreadable, 3 unsupported format (2 GIF, 1 PSD); skipped: 4
  /// hidden", the time only when given and the parts with no file left out; "vyr: no image files
  /// found" when nothing was rated or tried.
  std::string text(std::optional<double> seconds = std::nullopt) const;

 private:
  std::size_t rated = 0;
  std::size_t unchanged = 0;
  std::map<std::string, std::size_t> notRated;
  std::map<std::string, std::size_t> unsupportedFormats;
  // Entries the folder walk left, by reason.
  std::map<std::string, std::size_t> skipped;
};

}  // namespace vyr::host
