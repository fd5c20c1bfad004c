#include "ImageFileDiscovery.hpp"

#include "ImageFormats.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include <unistd.h>

namespace vyr::host {

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char character) {
    return static_cast<char>(std::tolower(character));
  });
  return text;
}

void appendFolderImages(const std::filesystem::path& folder,
                        std::vector<std::filesystem::path>& files) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  std::filesystem::recursive_directory_iterator entry(folder, error);
  const std::filesystem::recursive_directory_iterator end;
  for (; !error && entry != end; entry.increment(error)) {
    // The queries that take an error code: an entry whose status cannot be read (a link
    // loop, a link into a folder that cannot be searched) must not end the walk.
    std::error_code statusError;
    const bool isDirectory = entry->is_directory(statusError);
    if (isDirectory && ::access(entry->path().c_str(), R_OK | X_OK) != 0) {
      // Kept as an entry, so that reading it fails with a line naming it; the walk goes on.
      found.push_back(entry->path());
      entry.disable_recursion_pending();
    } else if (hasImageExtension(entry->path()) &&
               (statusError || entry->is_regular_file(statusError))) {
      // An image whose status cannot be read is kept, so that its failure gets its own line.
      found.push_back(entry->path());
    }
  }
  if (error) {
    found.push_back(folder);
  }
  // Directory iteration order is whatever the file system gives; name order makes runs
  // repeatable and outputs comparable.
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

}  // namespace

bool hasImageExtension(const std::filesystem::path& path) {
  return isImageFormatExtension(lowerCase(path.extension().string()));
}

std::vector<std::filesystem::path> findImageFiles(
    const std::vector<std::filesystem::path>& inputs) {
  std::vector<std::filesystem::path> files;
  for (const auto& input : inputs) {
    // A named path whose status cannot be read is kept as a file, whose reading then fails
    // with a line naming it.
    std::error_code error;
    if (std::filesystem::is_directory(input, error)) {
      appendFolderImages(input, files);
    } else {
      files.push_back(input);
    }
  }
  return files;
}

}  // namespace vyr::host
