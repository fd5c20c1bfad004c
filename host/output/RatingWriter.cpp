#include "RatingWriter.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "RatingRecord.hpp"

namespace vyr::host {

namespace {

std::string fixedThreeDecimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return text;
}

// The stream reports a failed write only as its state; errno holds the system's reason when it
// is cleared before a row is written and read right after the row's flush.
class CheckedOutput {
 public:
  CheckedOutput(std::ostream& stream, std::string name) : stream(stream), name(std::move(name)) {}

  // The stream, for one row followed by flush().
  std::ostream& get() {
    errno = 0;
    return stream;
  }

  // Flushes what was written and throws when any of it failed, or an earlier row did: a stream
  // that failed once takes nothing more.
  void flush() {
    stream.flush();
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

std::string faceCount(const Rating& rating) { return std::to_string(rating.faces->size()); }

// Streams its rows: the widths are fixed before the first, so that each row can be printed as
// soon as it is known.
class TableWriter : public RatingWriter {
 public:
  TableWriter(CheckedOutput output, const OutputColumns& columns)
      : checked(std::move(output)), columns(columns) {
    print("path", "score", "faces", "tags");
  }

  void write(const FileRating& rated) override {
    const Rating& rating = *rated.rating;
    print(withControlCharactersEscaped(rated.path.string()), fixedThreeDecimals(rating.score),
          columns.faces ? faceCount(rating) : "", formatTags(rating.tags));
  }

  void finish() override { checked.flush(); }

 private:
  void print(const std::string& path, const std::string& score, const std::string& faces,
             const std::string& tags) {
    std::ostream& output = checked.get();
    output << std::left << std::setw(static_cast<int>(std::max(columns.pathWidth, PATH.size())))
           << path << "  " << std::right << std::setw(static_cast<int>(SCORE.size())) << score
           << "  ";
    if (columns.faces) {
      output << std::setw(static_cast<int>(FACES.size())) << faces << "  ";
    }
    output << tags << '\n';
    checked.flush();
  }

  // The headings, whose widths the score and faces columns take: a score of 0 to 1 with
  // three decimals fills "score" exactly.
  static inline const std::string PATH = "path";
  static inline const std::string SCORE = "score";
  static inline const std::string FACES = "faces";

  CheckedOutput checked;
  OutputColumns columns;
};

bool isUtf8(const std::string& text) {
  try {
    static_cast<void>(nlohmann::json(text).dump());
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// Every byte but the unreserved characters of RFC 3986 and '/' as %HH.
std::string percentEncoded(const std::string& text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (std::isalnum(byte) != 0 || std::strchr("-._~/", character) != nullptr) {
      encoded += character;
    } else {
      encoded += '%';
      encoded += HEX[byte >> 4U];
      encoded += HEX[byte & 0xFU];
    }
  }
  return encoded;
}

class JsonLinesWriter : public RatingWriter {
 public:
  explicit JsonLinesWriter(CheckedOutput output) : checked(std::move(output)) {}

  void write(const FileRating& rated) override {
    writeLine(ratingRecord(*rated.rating), rated.path);
  }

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
    const std::string path = file.string();
    line["path"] = path;
    // File names need not be UTF-8. "path" then shows invalid bytes as replacement characters,
    // and "pathBytes" holds every byte of the name, percent-encoded, so that the line still
    // names the file.
    if (!isUtf8(path)) {
      line["pathBytes"] = percentEncoded(path);
    }
    checked.get() << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    checked.flush();
  }

  CheckedOutput checked;
};

// RFC 4180 quoting: a field with a comma, a quote or a line break is quoted, quotes doubled.
std::string csvField(const std::string& text) {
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

class CsvWriter : public RatingWriter {
 public:
  CsvWriter(CheckedOutput output, bool faces) : checked(std::move(output)), faces(faces) {
    checked.get() << (faces ? "path,score,faces,tags\n" : "path,score,tags\n");
    checked.flush();
  }

  void write(const FileRating& rated) override {
    std::ostream& output = checked.get();
    output << csvField(rated.path.string()) << ',' << fixedThreeDecimals(rated.rating->score)
           << ',';
    if (faces) {
      output << faceCount(*rated.rating) << ',';
    }
    output << csvField(formatTags(rated.rating->tags)) << '\n';
    checked.flush();
  }

  void finish() override { checked.flush(); }

 private:
  CheckedOutput checked;
  bool faces;
};

}  // namespace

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

std::size_t pathColumnWidth(const std::vector<std::filesystem::path>& files) {
  std::size_t width = 0;
  for (const auto& file : files) {
    width = std::max(width, withControlCharactersEscaped(file.string()).size());
  }
  return width;
}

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
      return std::make_unique<CsvWriter>(checked, columns.faces);
  }
  throw std::invalid_argument("unknown output format");
}

std::string withControlCharactersEscaped(const std::string& text) {
  std::string escaped;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '\n') {
      escaped += "\\n";
    } else if (character == '\t') {
      escaped += "\\t";
    } else if (byte < 0x20U || byte == 0x7FU) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
    } else {
      escaped += character;
    }
  }
  return escaped;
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
