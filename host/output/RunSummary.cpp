#include "RunSummary.hpp"

#include <string_view>

namespace vyr::host {

namespace {

// "3 not an image, 1 unreadable": the counts in the order of their names.
std::string counts(const std::map<std::string, std::size_t>& byName) {
  std::string text;
  for (const auto& [name, count] : byName) {
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + name;
  }
  return text;
}

}  // namespace

void RunSummary::countSkipped(const SkippedFile& file) {
  ++skipped[std::string(skipReasonName(file.reason))];
}

void RunSummary::countOutcome(const FileRating& outcome) {
  if (outcome.rating) {
    ++rated;
  } else if (outcome.skipReason.empty()) {
    ++failed;
  } else {
    ++unrated[outcome.skipReason];
    if (!outcome.unsupportedFormat.empty()) {
      ++unsupportedFormats[outcome.unsupportedFormat];
    }
  }
}

std::string RunSummary::text() const {
  if (foundNoImage()) {
    return skipped.empty() ? "no image files found"
                           : "no image files found; skipped: " + counts(skipped);
  }
  std::string text = std::to_string(rated) + " rated";
  std::string notRated;
  for (const auto& [reason, count] : unrated) {
    notRated += (notRated.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
    if (reason == skipReasonName(SkipReason::UNSUPPORTED_FORMAT)) {
      notRated += " (" + counts(unsupportedFormats) + ")";
    }
  }
  if (failed > 0) {
    notRated += (notRated.empty() ? "" : ", ") + std::to_string(failed) + " failed";
  }
  if (!notRated.empty()) {
    text += "; not rated: " + notRated;
  }
  if (!skipped.empty()) {
    text += "; skipped: " + counts(skipped);
  }
  return text;
}

}  // namespace vyr::host
