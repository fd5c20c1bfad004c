/*
 * Turns the windows, causes and subject box of a rating into one JSON text and back.
 * detailViewText and readDetailViewText mirror each other, so a key or an array position changed
 * in one must change in the other, while texts already stored keep the old form. Reading goes
 * through json's checked access, and whatever json throws on the way leaves as a StoreError.
 */
#include "StoredDetailView.hpp"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreDatabase.hpp"

namespace vyr::host {

namespace {

using nlohmann::json;

// Boxes as [x, y, width, height] and causes as [name, strength] pairs, which keep their order.
json boxText(const cv::Rect2f& box) { return json::array({box.x, box.y, box.width, box.height}); }

cv::Rect2f boxOf(const json& box) {
  return {box.at(0).get<float>(), box.at(1).get<float>(), box.at(2).get<float>(),
          box.at(3).get<float>()};
}

json causesText(const std::vector<CauseStrength>& causes) {
  // Starts as an array so that an empty list of causes is written as [] and not as null.
  json list = json::array();
  for (const CauseStrength& cause : causes) {
    list.push_back(json::array({cause.name, cause.strength}));
  }
  return list;
}

std::vector<CauseStrength> causesOf(const json& list) {
  std::vector<CauseStrength> causes;
  for (const json& cause : list) {
    causes.push_back({cause.at(0).get<std::string>(), cause.at(1).get<float>()});
  }
  return causes;
}

}  // namespace

std::optional<std::string> detailViewText(const Rating& rating) {
  if (!rating.detail) {
    // A subject's box is not kept either when there is no detail.
    return std::nullopt;
  }
  json windows = json::array();
  for (const DetailWindow& window : rating.detail->windows) {
    windows.push_back({{"box", boxText(window.box)},
                       {"score", window.score},
                       {"causes", causesText(window.causes)}});
  }
  json text = {{"windows", std::move(windows)}, {"causes", causesText(rating.detail->causes)}};
  if (rating.subject) {
    text["subject"] = boxText(*rating.subject);
  }
  return text.dump();
}

void readDetailViewText(const std::string& text, Rating& rating) {
  try {
    const json parsed = json::parse(text);
    // The windows are appended to a detail that the caller has set already, with no windows in it
    // yet; without a detail only the subject's box is taken.
    if (rating.detail) {
      for (const json& window : parsed.at("windows")) {
        rating.detail->windows.push_back({boxOf(window.at("box")), window.at("score").get<float>(),
                                          causesOf(window.at("causes"))});
      }
      rating.detail->causes = causesOf(parsed.at("causes"));
    }
    if (parsed.contains("subject")) {
      rating.subject = boxOf(parsed.at("subject"));
    }
  } catch (const json::exception& error) {
    throw StoreError(std::string("the results store holds a detail view it cannot read: ") +
                     error.what());
  }
}

}  // namespace vyr::host
