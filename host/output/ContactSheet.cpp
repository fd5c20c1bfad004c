/*
 * Writes a contact sheet as one HTML page by replacing a marker in a template with the report's
 * JSON. The data goes out piece by piece: settings first, then the rated images, then the failed
 * ones. Each piece is escaped for the script element that holds it. Numbers are rounded on the
 * way, and optional values that are absent become null so that the keys of an image's object stay
 * the same.
 */
#include "ContactSheet.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ContactSheetTemplate.hpp"
#include "RatingRecord.hpp"

namespace vyr::host {

namespace {

using nlohmann::json;

// The first occurrence in the template is replaced; a second one would stay in the page as text.
constexpr const char* DATA_MARKER = "@REPORT_DATA@";

// Scores and boxes with the precision that the page shows and draws, which keeps the page small.
double rounded(float value) { return std::round(static_cast<double>(value) * 10000.0) / 10000.0; }

json box(const cv::Rect2f& rectangle) {
  return {rounded(rectangle.x), rounded(rectangle.y), rounded(rectangle.width),
          rounded(rectangle.height)};
}

// A value of a rating record as the page reads it: a box ({"x", "y", "width", "height"}) as the
// array the page's boxes take, every number rounded.
json compacted(const json& value) {
  // Rounding also removes the noise of widening a float: 0.1F is 0.10000000149 as a double and is
  // written as 0.1. Integers are not floats here and pass through unchanged at the end.
  if (value.is_number_float()) {
    return rounded(value.get<float>());
  }
  // The size check keeps an object with further keys out of this branch, since the array would
  // lose them; such an object is copied key by key below.
  if (value.is_object() && value.size() == 4 && value.contains("x") && value.contains("y") &&
      value.contains("width") && value.contains("height")) {
    return {rounded(value["x"].get<float>()), rounded(value["y"].get<float>()),
            rounded(value["width"].get<float>()), rounded(value["height"].get<float>())};
  }
  if (value.is_structured()) {
    json result = value.is_object() ? json::object() : json::array();
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (value.is_object()) {
        result[item.key()] = compacted(*item);
      } else {
        result.push_back(compacted(*item));
      }
    }
    return result;
  }
  return value;
}

// The entry must have a rating, which is dereferenced unchecked; writeContactSheetData calls this
// only for entries that do.
json ratedImage(const ContactSheetEntry& entry) {
  const std::filesystem::path path = std::filesystem::absolute(entry.outcome.path);
  const Rating& rating = *entry.outcome.rating;
  json tags = json::array();
  for (const auto& tag : rating.tags) {
    // A brace list becomes a JSON object only when every element is itself a pair starting with a
    // string. A name and a number therefore make an array, such as ["name", 0.5].
    tags.push_back({tag.name, rounded(tag.score)});
  }
  json faces = json::array();
  // Faces that were not looked for and faces that were not found both give an empty array.
  for (const FaceReport& face : rating.faces.value_or(std::vector<FaceReport>{})) {
    faces.push_back(
        {{"box", box(face.box)},
         {"eyesClosed", face.eyesClosed ? json(*face.eyesClosed) : json(nullptr)},
         {"eyeOpenness",
          face.eyes ? json{rounded(face.eyes->right), rounded(face.eyes->left)} : json(nullptr)}});
  }
  json causes = json::array();
  for (const CauseStrength& cause : rating.causes) {
    causes.push_back({cause.name, rounded(cause.strength)});
  }
  // The detail view's windows and the subject whose focus was judged, as JSON Lines give them.
  const json record = ratingRecord(rating);
  // Without a thumbnail the card keeps the shape of a 3:2 photograph.
  const cv::Size shape = entry.thumbnail ? entry.thumbnail->size : cv::Size(3, 2);
  // Here every element is a pair starting with a string, so the list becomes an object.
  return {{"name", path.filename().string()},
          {"path", path.string()},
          {"url", fileUrl(path)},
          {"score", rounded(rating.score)},
          {"tags", tags},
          {"faces", faces},
          {"window", rating.networkWindow ? box(*rating.networkWindow) : json(nullptr)},
          {"causes", causes},
          {"modified", entry.modified ? json(*entry.modified) : json(nullptr)},
          {"group", entry.outcome.group ? json(entry.outcome.group->group) : json(nullptr)},
          {"pick", entry.outcome.group ? json(entry.outcome.group->pick) : json(nullptr)},
          {"rejected", entry.rejected},
          {"detail", record.contains("detail") ? compacted(record["detail"]) : json(nullptr)},
          {"subject", record.contains("subject") ? compacted(record["subject"]) : json(nullptr)},
          {"width", shape.width},
          {"height", shape.height},
          {"thumbnail", entry.thumbnail ? entry.thumbnail->url : std::string()}};
}

// '<', '>' and '&' occur in JSON text only inside strings, where their \u escapes mean the
// same; without them, "</script>" or "<!--" in a file name would end or bend the script
// element that holds the data.
std::string escapedForScriptElement(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above and cannot match these three.
  for (const char character : text) {
    switch (character) {
      case '<':
        escaped += "\\u003c";
        break;
      case '>':
        escaped += "\\u003e";
        break;
      case '&':
        escaped += "\\u0026";
        break;
      default:
        escaped += character;
    }
  }
  return escaped;
}

}  // namespace

void writeContactSheetData(const std::vector<ContactSheetEntry>& entries,
                           const ContactSheetSettings& settings, std::ostream& output) {
  // File names need not be UTF-8; invalid bytes become replacement characters.
  const auto write = [&output](const json& value) {
    output << escapedForScriptElement(value.dump(-1, ' ', false, json::error_handler_t::replace));
  };
  // The outer object is written by hand so that the images can be streamed: only one image's JSON
  // is held at a time, however many entries there are.
  output << "{\"created\":";
  write(settings.created);
  output << ",\"thresholds\":";
  write({{"low", rounded(settings.lowThreshold)}, {"high", rounded(settings.highThreshold)}});
  json causes = json::array();
  for (const CauseThreshold& cause : settings.causes) {
    causes.push_back({cause.name, rounded(cause.threshold)});
  }
  output << ",\"causes\":";
  write(causes);
  output << ",\"images\":[";
  const char* separator = "";
  for (const ContactSheetEntry& entry : entries) {
    if (entry.outcome.rating) {
      output << separator;
      write(ratedImage(entry));
      // Set only after an image is written, so failed entries at the start or in between leave no
      // stray comma.
      separator = ",";
    }
  }
  json failed = json::array();
  for (const ContactSheetEntry& entry : entries) {
    // The complement of the test above: each entry lands in exactly one of the two lists, in the
    // order given.
    if (!entry.outcome.rating) {
      failed.push_back({{"path", std::filesystem::absolute(entry.outcome.path).string()},
                        {"reason", entry.outcome.error}});
    }
  }
  output << "],\"failed\":";
  write(failed);
  output << '}';
}

void writeContactSheet(const std::vector<ContactSheetEntry>& entries,
                       const ContactSheetSettings& settings, std::ostream& output) {
  const std::string page = CONTACT_SHEET_TEMPLATE;
  const std::size_t marker = page.find(DATA_MARKER);
  if (marker == std::string::npos) {
    // Checked before the first write, so nothing has reached `output` when this throws.
    throw std::logic_error("writeContactSheet: the page template has no data marker");
  }
  output.write(page.data(), static_cast<std::streamsize>(marker));
  writeContactSheetData(entries, settings, output);
  // The marker itself is skipped: 13 characters long, found at 100, it makes the page resume at
  // 113.
  const std::size_t rest = marker + std::char_traits<char>::length(DATA_MARKER);
  output.write(page.data() + rest, static_cast<std::streamsize>(page.size() - rest));
}

std::string fileUrl(const std::filesystem::path& absolutePath) {
  return "file://" + relativeUrl(absolutePath);
}

std::string relativeUrl(const std::filesystem::path& relativePath) {
  std::string url;
  for (const char character : relativePath.string()) {
    // A plain char may be signed, and a byte such as 0xC3 would then print as FFFFFFC3 instead of
    // two digits.
    const auto byte = static_cast<unsigned char>(character);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9');
    // The slash stays as it is to keep the folders apart. A percent sign is escaped, to %25, so a
    // name that already contains "%20" is not read as a space.
    if (unreserved || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/') {
      url += character;
    } else {
      // Room for the percent sign, two hexadecimal digits and the terminating null. A character of
      // several UTF-8 bytes gives one escape per byte: é becomes %C3%A9.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      url += escape;
    }
  }
  return url;
}

}  // namespace vyr::host
