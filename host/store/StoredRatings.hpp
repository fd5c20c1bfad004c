#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "StoreDatabase.hpp"
#include "rating/FileRating.hpp"

namespace vyr::host {

/// The file as it was when it was rated: the state that tells whether it has changed since.
struct FileState {
  std::uintmax_t size = 0;
  /// The modification time in nanoseconds since the epoch.
  std::int64_t modifiedNanoseconds = 0;
  /// The fingerprint of the bytes that were rated (ContentFingerprint).
  std::string fingerprint;
};

/// One image's record in the results store.
struct StoredRating {
  /// Absolute and normalised.
  std::filesystem::path path;
  FileState file;
  /// The identity of the networks and settings that made the rating (RaterIdentity).
  std::string network;
  Rating rating;
  /// When it was rated: ISO 8601 in UTC.
  std::string ratedAt;
  /// The schema version whose fields the record holds; one of an older version lacks fields
  /// that the rating printed, and is rated again rather than reused.
  int recordVersion = STORE_SCHEMA_VERSION;
};

/// Which stored ratings to load; every filter that is set must hold.
struct RatingFilter {
  /// Scores strictly below this.
  std::optional<float> scoreBelow;
  /// Scores strictly above this.
  std::optional<float> scoreAbove;
  /// Images that carry this tag (by its exact name).
  std::optional<std::string> tag;
  /// Images anywhere under this folder (made absolute).
  std::optional<std::filesystem::path> folder;
};

/// The stored ratings that pass `filter`, in path order, their tags in the order they were
/// assigned. Throws StoreError.
std::vector<StoredRating> loadStoredRatings(const StoreDatabase& database,
                                            const RatingFilter& filter);

/// Finds the stored rating of one image by its absolute path, with one statement prepared
/// once. Used from one thread at a time.
class StoredRatingLookup {
 public:
  explicit StoredRatingLookup(const StoreDatabase& database);
  std::optional<StoredRating> find(const std::filesystem::path& absolutePath);

 private:
  Statement statement;
  Statement faces;
  Statement causes;
};

}  // namespace vyr::host
