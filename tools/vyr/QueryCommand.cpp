#include "QueryCommand.hpp"

namespace vyr::host {

std::size_t queryStoredRatings(const std::filesystem::path& database, const RatingFilter& filter,
                               OutputFormat format, std::ostream& output) {
  // A store that does not exist is an error rather than an empty one created on the way.
  if (!std::filesystem::exists(database)) {
    throw StoreError("the results store " + database.string() + " does not exist");
  }
  const StoreDatabase store(database, StoreDatabase::Access::READ_ONLY);
  const std::vector<StoredRating> ratings = loadStoredRatings(store, filter);
  const auto writer = makeRatingWriter(format, output);
  for (const StoredRating& stored : ratings) {
    writer->write({stored.path, stored.rating, {}});
  }
  writer->finish();
  return ratings.size();
}

}  // namespace vyr::host
