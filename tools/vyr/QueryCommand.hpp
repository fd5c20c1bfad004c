#pragma once

#include <filesystem>
#include <ostream>

#include "CommandOptions.hpp"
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

/// `vyr query` as the command line asks it: the ratings to the standard output, with the
/// columns of the configuration, whose tag definitions a --tag must name; returns the exit
/// status.
int queryStore(const QueryOptions& options);

}  // namespace vyr::host
