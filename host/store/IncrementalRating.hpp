#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "RatingRecorder.hpp"
#include "StoreDatabase.hpp"
#include "StoredRatings.hpp"
#include "XmpSidecar.hpp"
#include "configuration/HostConfiguration.hpp"
#include "rating/FileRating.hpp"
#include "rating/TagPaths.hpp"

namespace vyr::host {

/// The file's size and modification time, as the store keeps them; none when the file cannot
/// be read.
std::optional<FileState> fileState(const std::filesystem::path& file);

/// Where ratings go besides the output, and whether stored ones may be reused.
struct IncrementalOptions {
  /// The results store, when there is one.
  std::optional<std::filesystem::path> database;
  /// Set when sidecars are written, named this way.
  std::optional<SidecarNaming> sidecars;
  /// Overwrite star ratings in sidecars that the user set.
  bool replaceUserRating = false;
  /// Rate every file again, whatever the store holds.
  bool force = false;
  /// Read every file whose size and time are the stored ones and reuse its rating only when
  /// its content's fingerprint is the stored one too: an edit that kept both is noticed, at
  /// the cost of reading the files.
  bool checkContent = false;
  /// Whether the ratings report faces; a stored rating made otherwise is not reused.
  bool reportFaces = true;
  /// Hold every sidecar of the run, reused ratings' too, until writeHeldSidecars gives its
  /// marks: stars by rank, rejected frames and the picks of bursts need the whole run.
  bool holdSidecars = false;
};

/// A sidecar that could not be written, and why.
struct SidecarFailure {
  std::filesystem::path file;
  std::string error;
};

/// Rating that remembers: files unchanged since the store's rating of them under the same
/// networks are not decoded again, and new ratings are recorded in the store and written into
/// sidecars. reuse and rate may run on many threads at once; each file is looked up in the
/// store when its worker comes to it, so that a run over unchanged files delivers its first
/// rows at once rather than after looking every file up.
class IncrementalRating {
 public:
  /// Opens the store and sets up the XMP toolkit; this must happen before any worker starts.
  /// Throws StoreError or ConfigurationError.
  IncrementalRating(const HostConfiguration& configuration, const IncrementalOptions& options);

  /// With sidecars, finds the files whose sidecars would have one name (`a.jpg` and `a.png`
  /// with the extension replaced): neither is written by guess, and each is reported as its
  /// file's error. Removes the temporary files that killed runs left in the files' folders.
  /// Called once, before rating.
  void prepareSidecars(const std::vector<std::filesystem::path>& files);
  /// The stored record of a file unchanged since it was rated under the same networks (its
  /// rating, and its look when the store keeps one), its sidecar written when it is missing;
  /// nothing for a file to rate (always, without a store or with `force`). Throws
  /// std::runtime_error when the sidecar cannot be written, StoreError when the store cannot be
  /// read.
  std::optional<StoredRating> reuse(const std::filesystem::path& file) const;

  /// Reads a file, rates its bytes with `rateBytes` (which may let go of them once decoded),
  /// records the rating and writes the sidecar. The file's size and time are taken before it
  /// is read, so that a change while it is rated shows as a change on the next run. Throws
  /// std::runtime_error.
  Rating rate(const std::filesystem::path& file,
              const std::function<Rating(std::vector<std::uint8_t>)>& rateBytes) const;

  /// Writes the sidecars held, in the files' order, each with the marks `marksOf` gives its
  /// file; returns those that could not be written.
  std::vector<SidecarFailure> writeHeldSidecars(
      const std::function<SidecarMarks(const std::filesystem::path&)>& marksOf);

  /// Commits the last ratings. Throws StoreError when the store could not be written.
  void finish();

  /// Keeps the files' looks with their stored ratings, once finish() has committed them; files
  /// the store holds no rating of are passed over, and so is everything without a store.
  /// Throws StoreError.
  void keepLooks(const std::vector<std::pair<std::filesystem::path, StoredLook>>& looks) const;

 private:
  struct HeldSidecar {
    Rating rating;
    std::string ratedAt;
  };

  // The file's stored rating when the file is unchanged since.
  std::optional<StoredRating> unchangedRating(const std::filesystem::path& file) const;
  // Writes the sidecar now, or holds it.
  void deliverSidecar(const std::filesystem::path& file, const Rating& rating,
                      const std::string& ratedAt) const;
  void writeSidecar(const std::filesystem::path& file, const Rating& rating,
                    const std::string& ratedAt, const SidecarMarks& marks) const;

  IncrementalOptions options;
  StarRatingBands starRatings;
  std::string identity;
  std::unique_ptr<RatingRecorder> recorder;
  std::unique_ptr<TagPaths> tagPaths;
  std::unique_ptr<XmpToolkit> xmpToolkit;
  // The store as it was when the run began, read for the files' stored ratings.
  std::unique_ptr<StoreDatabase> storeRead;
  mutable std::mutex lookupMutex;  // guards lookup, whose connection serves one thread at a time
  std::unique_ptr<StoredRatingLookup> lookup;
  // Each file whose sidecar would be another's too, with the other files.
  std::unordered_map<std::string, std::vector<std::filesystem::path>> sharedSidecars;
  mutable std::mutex heldMutex;  // guards held
  mutable std::map<std::filesystem::path, HeldSidecar> held;
};

}  // namespace vyr::host
