/*
 * Prints ratings as an aligned table, as JSON Lines or as CSV, through a writer chosen by format.
 * JSON and CSV rows are written and flushed one by one, so that a reader sees them while the run
 * goes on, whereas the table holds its rows until finish() and prints nothing without that call.
 * Each writer keeps a reference to its stream, which must outlive it. A file's rating is
 * dereferenced unchecked, so callers pass only files that have one.
 */
#include "RatingWriter.hpp"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "RatingRecord.hpp"

namespace vyr::host {

namespace {

// 0.91257 becomes "0.913"; snprintf cuts off whatever would pass 31 characters.
std::string fixedThreeDecimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return text;
}

// Rows are kept until the end because the column widths depend on every row.
class TableWriter : public RatingWriter {
 public:
  explicit TableWriter(std::ostream& output) : output(output) {}

  void write(const FileRating& rated) override {
    rows.push_back({rated.path.string(), fixedThreeDecimals(rated.rating->score),
                    std::to_string(rated.rating->faceCount), formatTags(rated.rating->tags)});
  }

  void finish() override {
    const Row heading{"path", "score", "faces", "tags"};
    // Starting from the heading keeps a column at least as wide as its title, even with no rows.
    // Widths are counted in bytes, not in displayed characters.
    std::size_t pathWidth = heading.path.size();
    std::size_t scoreWidth = heading.score.size();
    std::size_t facesWidth = heading.faces.size();
    for (const Row& row : rows) {
      pathWidth = std::max(pathWidth, row.path.size());
      scoreWidth = std::max(scoreWidth, row.score.size());
      facesWidth = std::max(facesWidth, row.faces.size());
    }
    // setw holds for the next field only, so it is given for each one, while left and right stay
    // in force until changed. The tags come last and need no width.
    const auto print = [&](const Row& row) {
      output << std::left << std::setw(static_cast<int>(pathWidth)) << row.path << "  "
             << std::right << std::setw(static_cast<int>(scoreWidth)) << row.score << "  "
             << std::setw(static_cast<int>(facesWidth)) << row.faces << "  " << row.tags << '\n';
    };
    print(heading);
    std::for_each(rows.begin(), rows.end(), print);
    output.flush();
  }

 private:
  struct Row {
    std::string path;
    std::string score;
    std::string faces;
    std::string tags;
  };

  std::ostream& output;
  std::vector<Row> rows;
};

class JsonLinesWriter : public RatingWriter {
 public:
  explicit JsonLinesWriter(std::ostream& output) : output(output) {}

  void write(const FileRating& rated) override {
    // The score goes out as the number itself, not cut to three decimals as in the other formats.
    // nlohmann::json sorts its keys, so "path" is printed between "faces" and "score" although it
    // is added last.
    nlohmann::json line = ratingRecord(*rated.rating);
    line["path"] = rated.path.string();
    // File names need not be UTF-8; invalid bytes become replacement characters rather than
    // aborting the output.
    output << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    output.flush();
  }

  void finish() override {}

 private:
  std::ostream& output;
};

// RFC 4180 quoting: a field with a comma, a quote or a line break is quoted, quotes doubled.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  // For example, a,"b".jpg becomes "a,""b"".jpg".
  std::string quoted = "\"";
  for (const char character : text) {
    quoted += character;
    if (character == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

class CsvWriter : public RatingWriter {
 public:
  // The heading is written on construction, so a run without ratings still gives a heading line.
  explicit CsvWriter(std::ostream& output) : output(output) { output << "path,score,faces,tags\n"; }

  void write(const FileRating& rated) override {
    // formatTags joins tags with a comma, so two or more of them always make a quoted field.
    output << csvField(rated.path.string()) << ',' << fixedThreeDecimals(rated.rating->score) << ','
           << rated.rating->faceCount << ',' << csvField(formatTags(rated.rating->tags)) << '\n';
    output.flush();
  }

  void finish() override {}

 private:
  std::ostream& output;
};

}  // namespace

// Names must match exactly, case included: "CSV" throws.
OutputFormat outputFormatFromName(const std::string& name) {
  if (name == "table") {
    return OutputFormat::TABLE;
  }
  if (name == "jsonl") {
    return OutputFormat::JSON_LINES;
  }
  if (name == "csv") {
    return OutputFormat::CSV;
  }
  throw std::invalid_argument("unknown output format: " + name);
}

std::unique_ptr<RatingWriter> makeRatingWriter(OutputFormat format, std::ostream& output) {
  switch (format) {
    case OutputFormat::TABLE:
      return std::make_unique<TableWriter>(output);
    case OutputFormat::JSON_LINES:
      return std::make_unique<JsonLinesWriter>(output);
    case OutputFormat::CSV:
      return std::make_unique<CsvWriter>(output);
  }
  // Reached only by a value outside the enumeration, since each case returns.
  throw std::invalid_argument("unknown output format");
}

std::string formatTags(const std::vector<algorithms::tagging::AnnotationResult>& tags) {
  std::string text;
  for (const auto& tag : tags) {
    if (!text.empty()) {
      text += ", ";
    }
    text += tag.name + ' ' + fixedThreeDecimals(tag.score);
  }
  return text;
}

}  // namespace vyr::host
