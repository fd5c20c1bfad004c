#pragma once

#include <filesystem>
#include <vector>

namespace vyr::host {

/// What the command line named, expanded to the files to rate. A named file is taken as it
/// stands, whatever its name, so that a file the user asked for is never skipped silently;
/// a named folder contributes, recursively, the files whose extension is that of an image
/// format the decoder reads, in name order. The order of the inputs is kept. A path that does
/// not exist is kept too, so that its failure is reported where it was named.
std::vector<std::filesystem::path> findImageFiles(const std::vector<std::filesystem::path>& inputs);

/// Whether the file name ends in an extension of a format the decoder reads (ImageFormats.hpp),
/// in any case.
bool hasImageExtension(const std::filesystem::path& path);

}  // namespace vyr::host
