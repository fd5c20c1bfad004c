/*
 * Writes ratings as an aligned table, JSON Lines or CSV, one row per photograph, through a writer
 * that makeRatingWriter picks. The table and CSV writers print their headings on construction, so
 * the output must be ready by then. Each row goes through CheckedOutput, which clears errno, hands
 * out the stream, and flushes and checks after the row, so a full disk or closed pipe stops the
 * run at the row it hits. The text helpers at the end are shared by the table's rows and its width
 * calculation.
 */
#include "RatingWriter.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "DisplayWidth.hpp"
#include "RatingRecord.hpp"

namespace vyr::host {

namespace {

// Rounds to three decimals: 0.9996 gives "1.000", still five characters wide.
std::string fixedThreeDecimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return text;
}

// The stream reports a failed write only as its state; errno holds the system's reason when it
// is cleared before a row is written and read right after the row's flush.
class CheckedOutput {
 public:
  // Keeps a reference, so the stream must outlive this object and its copies. Copies share the
  // stream but each has its own failure text.
  CheckedOutput(std::ostream& stream, std::string name) : stream(stream), name(std::move(name)) {}

  // The stream, for one row followed by flush().
  std::ostream& get() {
    // Cleared so that an error left by some earlier, unrelated call is not reported as the reason
    // for this row's failure.
    errno = 0;
    return stream;
  }

  // Flushes what was written and throws when any of it failed, or an earlier row did: a stream
  // that failed once takes nothing more.
  void flush() {
    stream.flush();
    // The reason is recorded once, at the first failure. Later calls throw the same text again,
    // since by then errno no longer tells what went wrong first.
    if (!stream && failure.empty()) {
      failure = "cannot write " + name + ": " +
                (errno != 0 ? std::strerror(errno) : std::string("the write failed"));
    }
    if (!failure.empty()) {
      throw OutputError(failure);
    }
  }

 private:
  std::ostream& stream;
  std::string name;
  std::string failure;
};

// rating.faces must hold a list, as it is dereferenced unchecked; an empty list gives "0".
std::string faceCount(const Rating& rating) { return std::to_string(rating.faces->size()); }

// Streams its rows: the widths are fixed before the first, so that each row can be printed as
// soon as it is known.
class TableWriter : public RatingWriter {
 public:
  TableWriter(CheckedOutput output, const OutputColumns& columns)
      : checked(std::move(output)), columns(columns) {
    // The headings pass through the same print as the rows and so get the same padding and the
    // same optional columns.
    print("path", "score", "faces", {GROUP, PICK}, "tags");
  }

  // rated.rating must be set. The path is escaped before printing, since a line break in a file
  // name would split the row.
  void write(const FileRating& rated) override {
    const Rating& rating = *rated.rating;
    print(withControlCharactersEscaped(rated.path.string()), fixedThreeDecimals(rating.score),
          columns.faces ? faceCount(rating) : "", groupFields(rated), formatTags(rating.tags));
  }

  void finish() override { checked.flush(); }

 private:
  // The pick column stays blank both for a photograph without a group and for one in a group that
  // is not its pick.
  static std::pair<std::string, std::string> groupFields(const FileRating& rated) {
    if (!rated.group) {
      return {"", ""};
    }
    return {rated.group->group, rated.group->pick ? "yes" : ""};
  }

  void print(const std::string& path, const std::string& score, const std::string& faces,
             const std::pair<std::string, std::string>& group, const std::string& tags) {
    // Padded by display width: a name with accents or wide characters takes fewer or more
    // columns than it has bytes.
    std::ostream& output = checked.get();
    // At least as wide as the heading, so that short paths, or none, do not push "path" out of its
    // column.
    const std::size_t width = std::max(columns.pathWidth, PATH.size());
    // The inner min keeps the unsigned subtraction from wrapping when a path is wider than its
    // column: with a width of 10, a path of 4 columns gets 6 spaces and one of 12 gets none, which
    // just shifts its row. std::right is set anew on each row because the group column below
    // leaves the stream at std::left.
    output << path << std::string(width - std::min(width, displayWidth(path)), ' ') << "  "
           << std::right << std::setw(static_cast<int>(SCORE.size())) << score << "  ";
    if (columns.faces) {
      output << std::setw(static_cast<int>(FACES.size())) << faces << "  ";
    }
    if (columns.groups) {
      // setw holds for the next field only and is therefore repeated, while std::left stays in
      // force.
      output << std::left << std::setw(static_cast<int>(GROUP_WIDTH)) << group.first << "  "
             << std::setw(static_cast<int>(PICK.size())) << group.second << "  ";
    }
    output << tags << '\n';
    checked.flush();
  }

  // The headings, whose widths the score and faces columns take: a score of 0 to 1 with
  // three decimals fills "score" exactly.
  static inline const std::string PATH = "path";
  static inline const std::string SCORE = "score";
  static inline const std::string FACES = "faces";
  static inline const std::string GROUP = "group";
  static inline const std::string PICK = "pick";
  // A group's id has 12 digits.
  static constexpr std::size_t GROUP_WIDTH = 12;

  CheckedOutput checked;
  OutputColumns columns;
};

class JsonLinesWriter : public RatingWriter {
 public:
  explicit JsonLinesWriter(CheckedOutput output) : checked(std::move(output)) {}

  void write(const FileRating& rated) override {
    // Starts from the record common to the structured outputs and adds what belongs to the run:
    // the group and whether this photograph is its pick. Both fields are absent without a group.
    nlohmann::json line = ratingRecord(*rated.rating);
    if (rated.group) {
      line["group"] = rated.group->group;
      line["pick"] = rated.group->pick;
    }
    writeLine(std::move(line), rated.path);
  }

  // An unrated file gets a line of its own with "notRated" in place of a score, by which a reader
  // tells the two kinds apart. The table and CSV writers here do not override this call.
  void writeUnrated(const std::filesystem::path& path, const std::string& reason,
                    const std::string& error) override {
    nlohmann::json line = {{"notRated", reason}};
    if (!error.empty()) {
      line["error"] = error;
    }
    writeLine(std::move(line), path);
  }

  void finish() override { checked.flush(); }

 private:
  void writeLine(nlohmann::json line, const std::filesystem::path& file) {
    addPathFields(line, file);
    // An indent of -1 keeps the record on one line, and line breaks inside strings are escaped, so
    // one line is one record. Invalid UTF-8 in a name is replaced instead of making dump throw;
    // pathBytes still holds the exact name.
    checked.get() << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    checked.flush();
  }

  CheckedOutput checked;
};

// RFC 4180 quoting: a field with a comma, a quote or a line break is quoted, quotes doubled.
std::string csvField(const std::string& text) {
  // A plain field is returned unchanged. Otherwise the text say "hi", now becomes "say ""hi"",
  // now" with its quotes doubled and a pair around it.
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char character : text) {
    quoted += character;
    if (character == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

// Needs rating.faces to be set. A face whose eyes were not judged counts as not closed.
std::string closedEyesCount(const Rating& rating) {
  return std::to_string(
      std::count_if(rating.faces->begin(), rating.faces->end(),
                    [](const FaceReport& face) { return face.eyesClosed.value_or(false); }));
}

// Joined with semicolons so that the names share one CSV field: two tags "cat" and "dog" give
// "cat;dog".
std::string tagNames(const std::vector<algorithms::tagging::AnnotationResult>& tags) {
  std::string names;
  for (const auto& tag : tags) {
    names += (names.empty() ? "" : ";") + tag.name;
  }
  return names;
}

class CsvWriter : public RatingWriter {
 public:
  CsvWriter(CheckedOutput output, OutputColumns columns)
      : checked(std::move(output)), columns(std::move(columns)) {
    std::ostream& header = checked.get();
    header << "path,score,faces,eyes closed,tags";
    // Reads the member, as the parameter of the same name has been moved from. The order of these
    // headings is the order in which write looks up the causes.
    for (const std::string& cause : this->columns.causes) {
      header << ',' << csvField(cause);
    }
    header << ",detail score,group,pick\n";
    checked.flush();
  }

  void write(const FileRating& rated) override {
    std::ostream& output = checked.get();
    const Rating& rating = *rated.rating;
    // The column must be wanted and the rating must have faces; otherwise the field stays empty,
    // which differs from "0" for a photograph without faces.
    const bool faces = columns.faces && rating.faces;
    output << csvField(rated.path.string()) << ',' << fixedThreeDecimals(rating.score) << ','
           << (faces ? faceCount(rating) : "") << ','
           << (faces && columns.eyes ? closedEyesCount(rating) : "") << ','
           << csvField(tagNames(rating.tags));
    // Goes by the configured names, not by the rating's own list, so each strength lands under its
    // heading whatever order the rating has. A cause the rating lacks leaves an empty field, which
    // keeps the number of fields equal in all rows.
    for (const std::string& name : columns.causes) {
      const auto cause = std::find_if(rating.causes.begin(), rating.causes.end(),
                                      [&name](const CauseStrength& c) { return c.name == name; });
      output << ',' << (cause != rating.causes.end() ? fixedThreeDecimals(cause->strength) : "");
    }
    // The commas are written even when a value is missing. An empty pick means that there is no
    // group, while "false" means a group that has another pick or none.
    output << ',' << (rating.detail ? fixedThreeDecimals(rating.detail->score) : "") << ','
           << (rated.group ? rated.group->group : "") << ','
           << (rated.group ? (rated.group->pick ? "true" : "false") : "") << '\n';
    checked.flush();
  }

  void finish() override { checked.flush(); }

 private:
  CheckedOutput checked;
  OutputColumns columns;
};

}  // namespace

// The match is exact, so "CSV" in capitals is refused like any unknown name.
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

// Measures the paths as the table prints them, escaped first: a tab takes the two columns of "\t",
// not one. Without files the result is 0, and the table falls back on its heading's width.
std::size_t pathColumnWidth(const std::vector<std::filesystem::path>& files) {
  std::size_t width = 0;
  for (const auto& file : files) {
    width = std::max(width, displayWidth(withControlCharactersEscaped(file.string())));
  }
  return width;
}

// The stream is held by reference and must outlive the writer; outputName serves only the error
// messages. Making a table or CSV writer already writes, so this call can throw OutputError.
std::unique_ptr<RatingWriter> makeRatingWriter(OutputFormat format, std::ostream& output,
                                               const std::string& outputName,
                                               const OutputColumns& columns) {
  CheckedOutput checked(output, outputName);
  switch (format) {
    case OutputFormat::TABLE:
      return std::make_unique<TableWriter>(checked, columns);
    case OutputFormat::JSON_LINES:
      return std::make_unique<JsonLinesWriter>(checked);
    case OutputFormat::CSV:
      return std::make_unique<CsvWriter>(checked, columns);
  }
  // Reached only with a value that is none of the cases above.
  throw std::invalid_argument("unknown output format");
}

std::string withControlCharactersEscaped(const std::string& text) {
  std::string escaped;
  for (const char character : text) {
    // Compared as unsigned, so the bytes of multi-byte UTF-8 characters, 0x80 and up, are not
    // taken for control characters and pass unchanged.
    const auto byte = static_cast<unsigned char>(character);
    if (character == '\n') {
      escaped += "\\n";
    } else if (character == '\t') {
      escaped += "\\t";
    } else if (byte < 0x20U || byte == 0x7FU) {
      // The escape takes four characters and a terminator, so eight bytes are enough: the byte
      // 0x1B becomes "\x1B". A backslash in the text is not escaped, so the result is meant for
      // display and cannot always be turned back into the name.
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
    } else {
      escaped += character;
    }
  }
  return escaped;
}

// Two tags give "cat 0.912, dog 0.500", in the order of the list; no tags give an empty string.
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
