#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FileRating.hpp"

namespace vyr::host {

/// Writes the ratings of the rated files, in the order they are given; failed files are
/// reported elsewhere and not written.
class RatingWriter {
 public:
  virtual ~RatingWriter() = default;
  virtual void write(const FileRating& rated) = 0;
  /// Called once after the last file; a format that needs every row first writes it here.
  virtual void finish() = 0;
};

enum class OutputFormat { TABLE, JSON_LINES, CSV };

/// The format names of the command line: "table", "jsonl", "csv".
OutputFormat outputFormatFromName(const std::string& name);

std::unique_ptr<RatingWriter> makeRatingWriter(OutputFormat format, std::ostream& output);

/// The text with its control characters written as \n, \t or \xHH, so that a file name or a
/// message holding a line break cannot split a line of output or forge one.
std::string withControlCharactersEscaped(const std::string& text);

/// The tags as "name score" pairs joined by ", ", scores with three decimals.
std::string formatTags(const std::vector<algorithms::tagging::AnnotationResult>& tags);

}  // namespace vyr::host
