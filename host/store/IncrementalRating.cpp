/*
 * Decides for each file whether a stored rating can stand in for a new one, and keeps the store
 * and the sidecars up to date. A caller tries reuse first and calls rate when it returns nothing;
 * both pass their result to deliverSidecar, which writes it at once or holds it for
 * writeHeldSidecars. prepareSidecars must run before them, because it fills sharedSidecars, which
 * they read without a lock. The lookup and the held sidecars have a mutex each, and finish closes
 * the recorder.
 */
#include "IncrementalRating.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "ContentFingerprint.hpp"
#include "RaterIdentity.hpp"
#include "StoredRatings.hpp"
#include "decode/ImageDecoder.hpp"
#include "output/ReplacingFile.hpp"

namespace vyr::host {

namespace {

// Ratings are committed every this many, or when the oldest uncommitted one is this old: a
// killed run loses at most that much work.
constexpr std::size_t BATCH_SIZE = 256;
constexpr std::chrono::milliseconds LONGEST_WAIT{250};

std::filesystem::path absolutePath(const std::filesystem::path& file) {
  return std::filesystem::absolute(file).lexically_normal();
}

std::string currentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // The reentrant form fills a local struct, so threads rating at once do not share a buffer. The
  // time is UTC, as the Z in the format says.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Whether the file's bytes have the fingerprint; a file that cannot be read is rated, and its
// error reported then.
bool holdsContent(const std::filesystem::path& file, const std::string& fingerprint) {
  try {
    return fingerprintOf(readImageFile(file)) == fingerprint;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

// Returns nothing when stat fails. The modification time is joined into one number, so 2 s and 5
// ns become 2000000005; the cast to 64 bits comes before the multiplication to leave room for it.
// The fingerprint stays unset here.
std::optional<FileState> fileState(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    return std::nullopt;
  }
  FileState state;
  state.size = static_cast<std::uintmax_t>(status.st_size);
  state.modifiedNanoseconds =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return state;
}

IncrementalRating::IncrementalRating(const HostConfiguration& configuration,
                                     const IncrementalOptions& options)
    : options(options), starRatings(configuration.starRatings) {
  // The identity is needed only to compare or label what is kept, so it is left empty when neither
  // a store nor sidecars are asked for.
  if (options.database || options.sidecars) {
    identity = raterIdentity(configuration, options.reportFaces);
  }
  if (options.database) {
    recorder = std::make_unique<RatingRecorder>(*options.database, BATCH_SIZE, LONGEST_WAIT);
  }
  // Opened after the recorder, which makes the store when there is none yet.
  if (options.database && !options.force) {
    storeRead =
        std::make_unique<StoreDatabase>(*options.database, StoreDatabase::Access::READ_ONLY);
    lookup = std::make_unique<StoredRatingLookup>(*storeRead);
  }
  if (options.sidecars) {
    tagPaths = std::make_unique<TagPaths>(configuration.tagDefinitionFile);
    xmpToolkit = std::make_unique<XmpToolkit>();
  }
}

void IncrementalRating::prepareSidecars(const std::vector<std::filesystem::path>& files) {
  if (!options.sidecars) {
    return;
  }
  std::map<std::filesystem::path, std::vector<std::filesystem::path>> imagesBySidecar;
  std::set<std::filesystem::path> folders;
  for (const auto& file : files) {
    // Grouping by absolute path finds a clash even when the files were given with different
    // spellings of their folder.
    imagesBySidecar[absolutePath(sidecarPath(file, *options.sidecars))].push_back(file);
    folders.insert(absolutePath(file).parent_path());
  }
  for (const auto& [sidecar, images] : imagesBySidecar) {
    if (images.size() < 2) {
      continue;
    }
    for (const auto& image : images) {
      // Keyed by the path as given, so reuse and rate must be passed the same spelling as this
      // list. For images a, b and c with one sidecar, the entry of a holds b and c.
      std::vector<std::filesystem::path>& others = sharedSidecars[image.native()];
      std::copy_if(images.begin(), images.end(), std::back_inserter(others),
                   [&image](const std::filesystem::path& other) { return other != image; });
    }
  }
  for (const auto& folder : folders) {
    removeLeftoverTemporaries(folder);
  }
}

std::optional<StoredRating> IncrementalRating::unchangedRating(
    const std::filesystem::path& file) const {
  // There is no lookup without a database or under force; each file then counts as changed, though
  // with a database its new rating is still recorded.
  if (!lookup) {
    return std::nullopt;
  }
  const std::optional<FileState> state = fileState(file);
  if (!state) {
    return std::nullopt;
  }
  std::optional<StoredRating> stored;
  {
    // The lock covers the query alone, so other threads are not held up while a file's content is
    // read and hashed below.
    const std::lock_guard<std::mutex> lock(lookupMutex);
    stored = lookup->find(absolutePath(file));
  }
  // Version, identity, size and time must all match. The content check stands last because it
  // reads the whole file, and is reached only when the cheap tests pass.
  if (stored && stored->recordVersion >= LEAST_REUSED_RECORD_VERSION && stored->network == identity &&
      stored->file.size == state->size &&
      stored->file.modifiedNanoseconds == state->modifiedNanoseconds &&
      (!options.checkContent || holdsContent(file, stored->file.fingerprint))) {
    return stored;
  }
  return std::nullopt;
}

std::optional<StoredRating> IncrementalRating::reuse(const std::filesystem::path& file) const {
  const std::optional<StoredRating> stored = unchangedRating(file);
  if (!stored) {
    return std::nullopt;
  }
  // A sidecar two files would share is reported whether or not it exists.
  if (options.sidecars && (options.holdSidecars || sharedSidecars.count(file.native()) != 0 ||
                           !std::filesystem::exists(sidecarPath(file, *options.sidecars)))) {
    // Uses the stored time, so the sidecar tells when the file was rated rather than when it was
    // reused. For a shared sidecar this throws unless sidecars are held, and then the failure
    // comes out of writeHeldSidecars.
    deliverSidecar(file, stored->rating, stored->ratedAt);
  }
  return stored;
}

Rating IncrementalRating::rate(
    const std::filesystem::path& file,
    const std::function<Rating(std::vector<std::uint8_t>)>& rateBytes) const {
  // Taken before the bytes are read: if the file changes in between, the store keeps the older
  // state, which no longer matches, and the next run rates the file again.
  const std::optional<FileState> state = fileState(file);
  std::vector<std::uint8_t> bytes = readImageFile(file);
  // Computed before the bytes are moved into rateBytes, and skipped when nothing is recorded.
  const std::string fingerprint = recorder ? fingerprintOf(bytes) : std::string();
  const Rating rating = rateBytes(std::move(bytes));
  const std::string ratedAt = currentTime();
  // Recorded before the sidecar is written: a sidecar that fails leaves a rating that the next
  // run reuses, writing the sidecar again if it is still missing.
  if (recorder && state) {
    StoredRating stored;
    stored.path = absolutePath(file);
    stored.file = *state;
    stored.file.fingerprint = fingerprint;
    stored.network = identity;
    stored.rating = rating;
    stored.ratedAt = ratedAt;
    recorder->record(std::move(stored));
  }
  if (options.sidecars) {
    deliverSidecar(file, rating, ratedAt);
  }
  return rating;
}

std::vector<SidecarFailure> IncrementalRating::writeHeldSidecars(
    const std::function<SidecarMarks(const std::filesystem::path&)>& marksOf) {
  std::map<std::filesystem::path, HeldSidecar> sidecars;
  {
    const std::lock_guard<std::mutex> lock(heldMutex);
    // The swap empties the held map under the lock, so marksOf and the writing run without it, and
    // a second call does not write the same sidecars again.
    sidecars.swap(held);
  }
  std::vector<SidecarFailure> failures;
  for (const auto& [file, sidecar] : sidecars) {
    try {
      writeSidecar(file, sidecar.rating, sidecar.ratedAt, marksOf(file));
    } catch (const std::runtime_error& error) {
      // One failed sidecar does not stop the rest. Exceptions other than runtime_error leave the
      // loop, and the sidecars still waiting are then lost with the local map.
      failures.push_back({file, error.what()});
    }
  }
  return failures;
}

void IncrementalRating::finish() {
  if (recorder) {
    recorder->close();
  }
}

void IncrementalRating::keepLooks(
    const std::vector<std::pair<std::filesystem::path, StoredLook>>& looks) const {
  if (!options.database || looks.empty()) {
    return;
  }
  std::vector<std::pair<std::filesystem::path, StoredLook>> byAbsolutePath;
  byAbsolutePath.reserve(looks.size());
  for (const auto& [file, look] : looks) {
    // The same absolute form that rate records under, so that looks and ratings agree on the path.
    byAbsolutePath.emplace_back(absolutePath(file), look);
  }
  const StoreDatabase database(*options.database, StoreDatabase::Access::READ_WRITE);
  host::keepLooks(database, byAbsolutePath);
}

void IncrementalRating::deliverSidecar(const std::filesystem::path& file, const Rating& rating,
                                       const std::string& ratedAt) const {
  if (options.holdSidecars) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    // A file delivered twice keeps its latest rating. The star mark is not worked out here, since
    // writeHeldSidecars gets its marks from marksOf.
    held.insert_or_assign(file, HeldSidecar{rating, ratedAt});
  } else {
    writeSidecar(file, rating, ratedAt, {starRatingFor(rating.score, starRatings), std::nullopt});
  }
}

void IncrementalRating::writeSidecar(const std::filesystem::path& file, const Rating& rating,
                                     const std::string& ratedAt, const SidecarMarks& marks) const {
  const std::filesystem::path path = sidecarPath(file, *options.sidecars);
  const auto shared = sharedSidecars.find(file.native());
  // Refuses for each of the sharing files, so the result does not depend on which one is rated
  // first.
  if (shared != sharedSidecars.end()) {
    std::string others;
    for (const auto& other : shared->second) {
      others += (others.empty() ? "" : ", ") + other.string();
    }
    throw std::runtime_error("the sidecar " + path.string() + " would also be the sidecar of " +
                             others + "; none of them is written");
  }
  SidecarRating sidecar;
  sidecar.score = rating.score;
  // The first tag is the rated node itself, whose score is the rating, kept as the host's own
  // property: as a keyword on every photograph it would say nothing.
  for (std::size_t index = 1; index < rating.tags.size(); ++index) {
    sidecar.keywordPaths.push_back(tagPaths->pathOf(rating.tags[index].name));
  }
  sidecar.marks = marks;
  sidecar.network = identity;
  sidecar.ratedAt = ratedAt;
  host::writeSidecar(path, sidecar, options.replaceUserRating);
}

}  // namespace vyr::host
