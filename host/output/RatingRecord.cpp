/*
 * Turns a rating into a JSON object, with small helpers for boxes, faces and causes that
 * ratingRecord nests into one another. Score and tags are present in each record, while the other
 * fields appear only when the rating has them, so a reader can tell "not reported" from an empty
 * or zero value. addPathFields is a separate step that completes a record with its file's name.
 */
#include "RatingRecord.hpp"

#include <cctype>
#include <cstring>
#include <string>

namespace vyr::host {

namespace {

nlohmann::json boxAsJson(const cv::Rect2f& box) {
  // A braced list whose items are all pairs starting with a string becomes a JSON object, not an
  // array; the records below are built the same way.
  return {{"x", box.x}, {"y", box.y}, {"width", box.width}, {"height", box.height}};
}

nlohmann::json facesAsJson(const std::vector<FaceReport>& faces) {
  nlohmann::json list = nlohmann::json::array();
  for (const FaceReport& face : faces) {
    nlohmann::json item = {{"box", boxAsJson(face.box)}, {"confidence", face.confidence}};
    // Openness and the open or closed verdict are independent: either may be missing, and a
    // missing verdict is left out instead of being given as "open".
    if (face.eyes) {
      item["eyeOpenness"] = {{"right", face.eyes->right}, {"left", face.eyes->left}};
    }
    if (face.eyesClosed) {
      item["eyes"] = *face.eyesClosed ? "closed" : "open";
    }
    list.push_back(item);
  }
  return list;
}

// Lets the library judge: dump in its default strict mode throws type_error on a string that is
// not valid UTF-8. The dumped text itself is not needed.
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
    // Made unsigned because a negative char is not a valid argument to isalnum and would give a
    // wrong table index. The byte 0xE9 becomes "%E9", and '%' itself becomes "%25", so the name
    // can be decoded without ambiguity.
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

// Each cause's strength under its name.
nlohmann::json causesAsJson(const std::vector<CauseStrength>& causes) {
  nlohmann::json object = nlohmann::json::object();
  for (const CauseStrength& cause : causes) {
    // The object is keyed by name, so a repeated name keeps its last strength, and the library
    // orders the keys by name, not in the list's order.
    object[cause.name] = cause.strength;
  }
  return object;
}

}  // namespace

void addPathFields(nlohmann::json& record, const std::filesystem::path& path) {
  const std::string name = path.string();
  // The name is stored as it is, even when it is not UTF-8; whoever dumps the record must then ask
  // for replacement of invalid bytes, as strict dumping would throw.
  record["path"] = name;
  if (!isUtf8(name)) {
    record["pathBytes"] = percentEncoded(name);
  }
}

nlohmann::json ratingRecord(const Rating& rating) {
  nlohmann::json tags = nlohmann::json::array();
  for (const auto& tag : rating.tags) {
    tags.push_back({{"name", tag.name}, {"score", tag.score}});
  }
  nlohmann::json record = {{"score", rating.score}, {"tags", tags}};
  // An empty list of faces still gives "faces": [], which says that none were found; the field is
  // absent when faces were not reported.
  if (rating.faces) {
    record["faces"] = facesAsJson(*rating.faces);
  }
  if (!rating.causes.empty()) {
    record["causes"] = causesAsJson(rating.causes);
  }
  if (rating.detail) {
    record["detail"] = {{"score", rating.detail->score},
                        {"wholeImageScore", rating.detail->wholeImageScore},
                        {"window", boxAsJson(rating.detail->window)}};
    // An empty list is left out here as it is at the top level, so "causes" never appears as an
    // empty object.
    if (!rating.detail->causes.empty()) {
      record["detail"]["causes"] = causesAsJson(rating.detail->causes);
    }
    if (!rating.detail->windows.empty()) {
      nlohmann::json windows = nlohmann::json::array();
      for (const DetailWindow& window : rating.detail->windows) {
        nlohmann::json entry = {{"box", boxAsJson(window.box)}, {"score", window.score}};
        if (!window.causes.empty()) {
          entry["causes"] = causesAsJson(window.causes);
        }
        windows.push_back(std::move(entry));
      }
      record["detail"]["windows"] = std::move(windows);
    }
  }
  if (rating.subject) {
    record["subject"] = boxAsJson(*rating.subject);
  }
  if (!rating.decodedFrom.empty()) {
    record["decodedFrom"] = rating.decodedFrom;
  }
  return record;
}

}  // namespace vyr::host
