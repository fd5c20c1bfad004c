#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "rating/FileRating.hpp"

namespace vyr::host {

/// The fields of a rating as every structured output gives them (the JSON Lines output, the
/// Python package): "score", "tags" with their "name" and "score", and, when faces are
/// reported, "faces" with each face's box, confidence and eyes, and, when the network reports
/// causes, "causes" with each cause's strength; with a detail network, "detail" (its "score",
/// the "wholeImageScore", the subject's "window", each of its "windows" with its "box", "score"
/// and "causes", and the "causes" over the windows) and the "subject" box. The path is the
/// caller's to add, since an image rated from memory has none.
nlohmann::json ratingRecord(const Rating& rating);

/// Adds the file's "path" to a record. File names need not be UTF-8: "path" then shows invalid
/// bytes as replacement characters when the record is written, and "pathBytes" holds every byte
/// of the name, percent-encoded (all but letters, digits and -._~/ as %HH), so that the record
/// still names the file.
void addPathFields(nlohmann::json& record, const std::filesystem::path& path);

}  // namespace vyr::host
