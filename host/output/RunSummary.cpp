/*
 * Tallies what became of each file and turns the tallies into one closing line. The folder walk's
 * entries go through countSkipped and each tried file through countOutcome; text only reads the
 * counters, so it belongs after the counting. The maps are sorted by name, which keeps the order
 * of reasons the same from run to run.
 */
#include "RunSummary.hpp"

#include <algorithm>
#include <cstdio>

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

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string photographs(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " photograph" : " photographs");
}

}  // namespace

void RunSummary::countSkipped(const SkippedFile& file) {
  ++skipped[std::string(skipReasonName(file.reason))];
}

void RunSummary::countOutcome(const FileRating& outcome) {
  // A rating wins over the other fields, then a skip reason; the error message is used only when
  // both are missing.
  if (outcome.rating) {
    ++rated;
  } else if (!outcome.skipReason.empty()) {
    ++notRated[outcome.skipReason];
    if (!outcome.unsupportedFormat.empty()) {
      ++unsupportedFormats[outcome.unsupportedFormat];
    }
  } else {
    // Without a parenthesis find returns npos and the whole message is the reason; "cannot read
    // (a.jpg)" counts as "cannot read".
    ++notRated[outcome.error.substr(0, outcome.error.find(" ("))];
  }
}

std::string RunSummary::text(std::optional<double> seconds) const {
  if (foundNoImage()) {
    return skipped.empty() ? "vyr: no image files found"
                           : "vyr: no image files found; skipped: " + counts(skipped);
  }
  // The min keeps the unsigned subtraction from wrapping: 12 rated with 2 unchanged gives 10.
  const std::size_t ratedNow = rated - std::min(unchanged, rated);
  std::string line = "vyr: rated " + photographs(ratedNow);
  if (seconds) {
    line += " in " + oneDecimal(*seconds) + " s";
    // Leaves the rate out when it would divide by zero or report no work.
    if (*seconds > 0.0 && ratedNow > 0) {
      line += " (" + oneDecimal(static_cast<double>(ratedNow) / *seconds) + " per second)";
    }
  }
  if (unchanged > 0) {
    line += "; " + std::to_string(unchanged) + " unchanged in the store";
  }
  std::size_t notRatedCount = 0;
  std::string reasons;
  for (const auto& [reason, count] : notRated) {
    notRatedCount += count;
    reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
    if (reason == skipReasonName(SkipReason::UNSUPPORTED_FORMAT)) {
      reasons += " (" + counts(unsupportedFormats) + ")";
    }
  }
  if (notRatedCount > 0) {
    line += "; " + std::to_string(notRatedCount) + " not rated: " + reasons;
  }
  if (!skipped.empty()) {
    line += "; skipped: " + counts(skipped);
  }
  return line;
}

}  // namespace vyr::host
