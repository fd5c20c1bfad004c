#include "QueryCommand.hpp"

#include <algorithm>
#include <iostream>

#include "ExitStatus.hpp"
#include "RunConfiguration.hpp"
#include "StandardStreams.hpp"

namespace vyr::host {

std::size_t queryStoredRatings(const std::filesystem::path& database, const RatingFilter& filter,
                               OutputFormat format, OutputColumns columns, std::ostream& output,
                               const std::string& outputName) {
  // A store that does not exist is an error rather than an empty one created on the way.
  if (!std::filesystem::exists(database)) {
    throw StoreError("the results store " + database.string() + " does not exist");
  }
  const StoreDatabase store(database, StoreDatabase::Access::READ_ONLY);
  const std::vector<StoredRating> ratings = loadStoredRatings(store, filter);
  std::vector<std::filesystem::path> paths;
  for (const StoredRating& stored : ratings) {
    paths.push_back(stored.path);
  }
  // Ratings made with --no-faces have no faces to show, so then no rating shows them.
  const bool faces = std::all_of(ratings.begin(), ratings.end(), [](const StoredRating& stored) {
    return stored.rating.faces.has_value();
  });
  columns.pathWidth = pathColumnWidth(paths);
  columns.faces = faces;
  const auto writer = makeRatingWriter(format, output, outputName, columns);
  for (const StoredRating& stored : ratings) {
    FileRating row;
    row.path = stored.path;
    row.rating = stored.rating;
    writer->write(row);
  }
  writer->finish();
  return ratings.size();
}

int queryStore(const QueryOptions& options) {
  requireStandardOutput();
  const HostConfiguration configuration = readHostConfiguration(options.configurationFile);
  checkTagFilter(configuration, options.filter);
  queryStoredRatings(options.database, options.filter, outputFormatFromName(options.format),
                     outputColumnsFor(configuration, true, {}), std::cout, STANDARD_OUTPUT);
  return ALL_RATED;
}

}  // namespace vyr::host
