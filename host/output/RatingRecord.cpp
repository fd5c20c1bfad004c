#include "RatingRecord.hpp"

namespace vyr::host {

namespace {

nlohmann::json boxAsJson(const cv::Rect2f& box) {
  return {{"x", box.x}, {"y", box.y}, {"width", box.width}, {"height", box.height}};
}

nlohmann::json facesAsJson(const std::vector<FaceReport>& faces) {
  nlohmann::json list = nlohmann::json::array();
  for (const FaceReport& face : faces) {
    nlohmann::json item = {{"box", boxAsJson(face.box)}, {"confidence", face.confidence}};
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

}  // namespace

nlohmann::json ratingRecord(const Rating& rating) {
  nlohmann::json tags = nlohmann::json::array();
  for (const auto& tag : rating.tags) {
    tags.push_back({{"name", tag.name}, {"score", tag.score}});
  }
  nlohmann::json record = {{"score", rating.score}, {"tags", tags}};
  if (rating.faces) {
    record["faces"] = facesAsJson(*rating.faces);
  }
  if (!rating.causes.empty()) {
    nlohmann::json causes = nlohmann::json::object();
    for (const CauseStrength& cause : rating.causes) {
      causes[cause.name] = cause.strength;
    }
    record["causes"] = causes;
  }
  if (rating.detail) {
    record["detail"] = {{"score", rating.detail->score},
                        {"wholeImageScore", rating.detail->wholeImageScore},
                        {"window", boxAsJson(rating.detail->window)}};
  }
  if (!rating.decodedFrom.empty()) {
    record["decodedFrom"] = rating.decodedFrom;
  }
  return record;
}

}  // namespace vyr::host
