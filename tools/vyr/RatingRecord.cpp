/*
 * Converts a rating to a JSON object, its tags kept in their given order.
 */
#include "RatingRecord.hpp"

namespace vyr::host {

nlohmann::json ratingRecord(const Rating& rating) {
  // An explicit array, so that a rating without tags gives [] and not null.
  nlohmann::json tags = nlohmann::json::array();
  for (const auto& tag : rating.tags) {
    tags.push_back({{"name", tag.name}, {"score", tag.score}});
  }
  return {{"score", rating.score}, {"faces", rating.faceCount}, {"tags", tags}};
}

}  // namespace vyr::host
