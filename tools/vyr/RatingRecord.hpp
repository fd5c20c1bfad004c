#pragma once

#include <nlohmann/json.hpp>

#include "FileRating.hpp"

namespace vyr::host {

/// The fields of a rating as every structured output gives them (the JSON Lines output, the
/// Python package): "score", "faces" and "tags" with their "name" and "score". The path is the
/// caller's to add, since an image rated from memory has none.
nlohmann::json ratingRecord(const Rating& rating);

}  // namespace vyr::host
