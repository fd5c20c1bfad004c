#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rating/FileRating.hpp"

namespace vyr::host {

/// A write to the output that failed or was cut short: the message names the output and the
/// system's reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Writes the ratings of the rated files, in the order they are given. Files that were not
/// rated are reported on standard error; JSON Lines lists them too, each with its reason.
/// Every row is flushed as it is written and checked:
/// `write` and `finish` throw OutputError when the output could not take it.
class RatingWriter {
 public:
  virtual ~RatingWriter() = default;
  virtual void write(const FileRating& rated) = 0;
  /// A file that was not rated: `reason` as SkipReason names it ("not an image", "hidden", ...)
  /// or "failed", and what went wrong, empty where the reason says it all. The table and CSV,
  /// whose rows are ratings, write nothing.
  virtual void writeUnrated(const std::filesystem::path& /*path*/, const std::string& /*reason*/,
                            const std::string& /*error*/) {}
  /// Called once after the last file.
  virtual void finish() = 0;
};

enum class OutputFormat { TABLE, JSON_LINES, CSV };

/// What a writer knows before the first row: the display width of the table's path column,
/// whether faces are reported (without them the table has no faces column and the CSV's faces
/// column is empty), whether their eyes are measured, the names of the causes the
/// configuration reports, in its order, and whether the files were grouped (then the table and
/// JSON Lines give each file's group and whether it is the group's pick; the CSV's group and
/// pick columns are empty otherwise).
struct OutputColumns {
  std::size_t pathWidth = 0;
  bool faces = true;
  bool eyes = true;
  std::vector<std::string> causes;
  bool groups = false;
};

/// The display width that holds the longest of the files' paths as the table writes them.
std::size_t pathColumnWidth(const std::vector<std::filesystem::path>& files);

/// The format names of the command line: "table", "jsonl", "csv".
OutputFormat outputFormatFromName(const std::string& name);

/// Every format writes each row as it is given: the table's columns have fixed display widths,
/// the path's from `columns`, the score's and the faces' from their headings; a longer value
/// shifts the rest of its own row only. The CSV's header is the same whatever is computed:
/// path, score, faces, eyes closed (how many faces have both eyes closed), tags (their names
/// separated by ";"), one column per cause of `columns`, detail score, group and pick; a value
/// not computed is empty. Group and pick are empty where the files were not grouped.
/// `outputName` names the output in errors ("the standard output"). A format with a heading
/// writes it here, and throws OutputError when it cannot.
std::unique_ptr<RatingWriter> makeRatingWriter(OutputFormat format, std::ostream& output,
                                               const std::string& outputName,
                                               const OutputColumns& columns);

/// The text with its control characters written as \n, \t or \xHH, so that a file name or a
/// message holding a line break cannot split a line of output or forge one.
std::string withControlCharactersEscaped(const std::string& text);

/// The tags as "name score" pairs joined by ", ", scores with three decimals.
std::string formatTags(const std::vector<algorithms::tagging::AnnotationResult>& tags);

}  // namespace vyr::host
