#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vyr::host {

/// Why a file was not rated, for the run's summary and for JSON Lines.
enum class SkipReason {
  /// Neither its name nor its first bytes are those of an image format.
  NOT_AN_IMAGE,
  /// It could not be read, or its decoder found it damaged, truncated or too large.
  UNREADABLE,
  /// An image in a format that is not rated (GIF, BMP, ...); the format is named.
  UNSUPPORTED_FORMAT,
  /// A hidden file or folder (its name starts with a dot) inside a named folder.
  HIDDEN,
  /// A folder reached a second time through a symbolic link: its files are rated once.
  ALREADY_INCLUDED,
};

/// The reason's name as JSON Lines and the summary write it: "not an image", "unreadable",
/// "unsupported format", "hidden", "already included".
std::string_view skipReasonName(SkipReason reason);

/// A decoding or reading failure that says why the file is not rated. Its message is fit to
/// follow the path, as every decoding error's is.
class DecodeFailure : public std::runtime_error {
 public:
  DecodeFailure(SkipReason reason, const std::string& message, std::string format = {})
      : std::runtime_error(message), reason(reason), format(std::move(format)) {}

  SkipReason reason;
  /// The format's name for UNSUPPORTED_FORMAT ("GIF"), else empty.
  std::string format;
};

/// A file that discovery did not hand to the rating, and why.
struct SkippedFile {
  std::filesystem::path path;
  SkipReason reason = SkipReason::NOT_AN_IMAGE;
  std::string format;
};

}  // namespace vyr::host
