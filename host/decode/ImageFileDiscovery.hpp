#pragma once

#include <filesystem>
#include <vector>

#include "SkipReason.hpp"

namespace vyr::host {

struct DiscoveryOptions {
  /// Whether files and folders whose name starts with a dot (".thumbnails", ".git") are looked
  /// at inside named folders; a hidden file or folder named on its own always is.
  bool includeHidden = false;
};

/// What a walk over the command line's inputs found.
struct DiscoveredFiles {
  /// The files to rate, in the order of the inputs and, inside a folder, in name order.
  std::vector<std::filesystem::path> images;
  /// What the folders held that is not rated, in the same order: files whose name is not that
  /// of an image format (NOT_AN_IMAGE), hidden entries (HIDDEN, a hidden folder once, unwalked),
  /// and folders reached a second time through a symbolic link (ALREADY_INCLUDED).
  std::vector<SkippedFile> skipped;
};

/// What the command line named, expanded to the files to rate. A named file is taken as it
/// stands, whatever its name, so that a file the user asked for is never skipped silently;
/// a named folder contributes, recursively, the files whose extension is that of an image
/// format of the registry's (ImageFormats.hpp), in name order. Symbolic links to folders are
/// followed, each folder walked once whatever the links to it, so that a link loop ends. A path
/// that does not exist is kept too, so that its failure is reported where it was named; so is a
/// folder that cannot be read, and an image whose status cannot be read.
DiscoveredFiles discoverImageFiles(const std::vector<std::filesystem::path>& inputs,
                                   const DiscoveryOptions& options = {});

/// The images of discoverImageFiles with its default options.
std::vector<std::filesystem::path> findImageFiles(const std::vector<std::filesystem::path>& inputs);

/// Whether the file name ends in an extension of a format of the registry's, in any case.
bool hasImageExtension(const std::filesystem::path& path);

}  // namespace vyr::host
