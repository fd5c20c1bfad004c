#pragma once

#include <filesystem>
#include <ostream>

#include "output/RatingWriter.hpp"
#include "store/StoredRatings.hpp"

namespace vyr::host {

/// `vyr query`: writes the stored ratings that pass `filter` in `format`, in path order, with
/// the eyes and causes of `columns` (the path's width and the faces follow the ratings), to
/// `output`, named `outputName` in errors. Returns how many were written. Throws StoreError
/// when the store cannot be read, OutputError when the output cannot be written.
std::size_t queryStoredRatings(const std::filesystem::path& database, const RatingFilter& filter,
                               OutputFormat format, OutputColumns columns, std::ostream& output,
                               const std::string& outputName);

}  // namespace vyr::host
