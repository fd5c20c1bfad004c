#pragma once

#include <nlohmann/json.hpp>

#include "rating/FileRating.hpp"

namespace vyr::host {

/// The fields of a rating as every structured output gives them (the JSON Lines output, the
/// Python package): "score", "tags" with their "name" and "score", and, when faces are
/// reported, "faces" with each face's box, confidence and eyes, and, when the network reports
/// causes, "causes" with each cause's strength. The path is the caller's to
/// add, since an image rated from memory has none.
nlohmann::json ratingRecord(const Rating& rating);

}  // namespace vyr::host
