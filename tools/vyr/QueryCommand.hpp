#pragma once

#include <filesystem>
#include <ostream>

#include "output/RatingWriter.hpp"
#include "store/StoredRatings.hpp"

namespace vyr::host {

/// `vyr query`: writes the stored ratings that pass `filter` in `format`, in path order.
/// Returns how many were written. Throws StoreError when the store cannot be read.
std::size_t queryStoredRatings(const std::filesystem::path& database, const RatingFilter& filter,
                               OutputFormat format, std::ostream& output);

}  // namespace vyr::host
