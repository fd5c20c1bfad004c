#pragma once

#include <optional>
#include <string>

#include "rating/FileRating.hpp"

namespace vyr::host {

/// What the results store keeps of a rating's detail view beyond its score and first window,
/// as one JSON text: every window with its box, score and causes, the causes over the windows,
/// and the subject's box. None for a rating without a detail view.
std::optional<std::string> detailViewText(const Rating& rating);

/// Puts what detailViewText kept back into `rating`, whose detail (score, whole image's score,
/// first window) was read from its columns. Throws StoreError for a text that is not one
/// detailViewText writes.
void readDetailViewText(const std::string& text, Rating& rating);

}  // namespace vyr::host
