#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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

/// The oldest record version whose rows hold every field a rating prints: a row of this version
/// or a later one is reused; an older one is rated again.
constexpr int LEAST_REUSED_RECORD_VERSION = 3;

/// What grouping sees of a frame, kept with its rating (culling/FrameLook.hpp, CaptureTime.hpp).
struct StoredLook {
  std::uint64_t hash = 0;
  double sharpness = 0.0;
  /// None when the file gives no capture time.
  std::optional<double> captureTime;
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
  /// None when the row keeps no look yet.
  std::optional<StoredLook> look;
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

/// Keeps each file's look (by absolute path) with its stored rating, in one transaction; a
/// path without a row is passed over. Throws StoreError.
void keepLooks(const StoreDatabase& database,
               const std::vector<std::pair<std::filesystem::path, StoredLook>>& looks);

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
