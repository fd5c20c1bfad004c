/*
 * Tallies a run's outcomes, failures by reason, and puts them into one line of text.
 */
#include "RunSummary.hpp"

#include <algorithm>
#include <cstdio>

namespace vyr::host {

namespace {

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string photographs(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " photograph" : " photographs");
}

}  // namespace

void RunSummary::failed(const std::string& reason) {
  // "unreadable (code 5)" counts as "unreadable"; without " (" find returns npos and the whole
  // reason is kept.
  const std::size_t detail = reason.find(" (");
  ++failures[reason.substr(0, detail)];
}

std::string RunSummary::text(double seconds) const {
  // Unchanged photographs are among the succeeded: 12 with 2 unchanged leaves 10 rated. The min
  // keeps the unsigned difference from wrapping below zero.
  const std::size_t rated = succeededCount - std::min(unchangedCount, succeededCount);
  std::string line = "vyr: rated " + photographs(rated) + " in " + oneDecimal(seconds) + " s";
  // Avoids a division by zero and a meaningless speed; 10 rated in 4 s give 2.5 per second.
  if (seconds > 0.0 && rated > 0) {
    line += " (" + oneDecimal(static_cast<double>(rated) / seconds) + " per second)";
  }
  if (unchangedCount > 0) {
    line += "; " + std::to_string(unchangedCount) + " unchanged in the store";
  }
  std::size_t failedCount = 0;
  std::string reasons;
  // The map lists the reasons in alphabetical order, whatever order the files failed in.
  for (const auto& [reason, count] : failures) {
    failedCount += count;
    reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + ' ' + reason;
  }
  if (failedCount > 0) {
    line += "; " + std::to_string(failedCount) + " not rated: " + reasons;
  }
  return line;
}

}  // namespace vyr::host
