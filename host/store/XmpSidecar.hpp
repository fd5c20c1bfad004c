#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

/// The star rating of a score: -1 (rejected) in the reject band, else 1 to 5 by the bands'
/// thresholds.
int starRatingFor(float score, const StarRatingBands& bands);

/// Where a sidecar lies beside its image: `NAME.EXT.xmp` (digiKam, darktable) or `NAME.xmp`
/// (Lightroom-style tools).
enum class SidecarNaming { APPENDED_EXTENSION, REPLACED_EXTENSION };

std::filesystem::path sidecarPath(const std::filesystem::path& image, SidecarNaming naming);

/// The project's own XMP namespace and the prefix it is registered under.
constexpr const char* XMP_NAMESPACE = "https://vyr.example.org/xmp/1.0/";
constexpr const char* XMP_PREFIX = "vyr";

/// What the host marks in a sidecar beside the rating's keywords and score.
struct SidecarMarks {
  /// -1 (rejected) or 1 to 5 stars.
  int starRating = 0;
  /// The label (xmp:Label) that marks the pick of a burst; none for the other frames, whose
  /// label written before by the host is then taken away.
  std::optional<std::string> label;
};

/// What the host writes into a sidecar for one rated image.
struct SidecarRating {
  float score = 0.0F;
  /// One entry per assigned tag: the names from the top of the tag tree down to the tag.
  std::vector<std::vector<std::string>> keywordPaths;
  SidecarMarks marks;
  /// Identifies the networks and settings that made the rating.
  std::string network;
  /// When the image was rated, as an XMP date (ISO 8601, UTC).
  std::string ratedAt;
};

/// Exiv2's XMP toolkit, set up for sidecars while the object lives: initialised with a lock,
/// the project's namespace registered, Exiv2's own messages muted; terminated at the end, which
/// releases the registered namespaces. The toolkit's initialisation is not thread-safe, so one
/// object is made on one thread before sidecars are written on others, and outlives them.
/// Throws std::runtime_error when the toolkit cannot be initialised.
class XmpToolkit {
 public:
  XmpToolkit();
  ~XmpToolkit();
  XmpToolkit(const XmpToolkit&) = delete;
  XmpToolkit& operator=(const XmpToolkit&) = delete;
};

/// Writes `rating` into the sidecar `sidecar`, merging it into the sidecar's properties when it
/// exists: every property the host does not own is kept; keywords the host wrote before and no
/// longer assigns are removed; a star rating that the host did not write is kept unless
/// `replaceUserRating`; a label that the host did not write is always kept. The sidecar is replaced
/// by renaming a flushed temporary file of the same folder over it. Throws std::runtime_error,
/// leaving the sidecar untouched, when it cannot be read or parsed or the new one cannot be
/// written.
void writeSidecar(const std::filesystem::path& sidecar, const SidecarRating& rating,
                  bool replaceUserRating);

}  // namespace vyr::host
