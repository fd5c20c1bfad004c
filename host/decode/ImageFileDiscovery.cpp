#include "ImageFileDiscovery.hpp"

#include "ImageFormats.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vyr::host {

namespace {

bool isHidden(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

// A folder is the same folder through any link to it: its device and inode number.
using FolderIdentity = std::pair<dev_t, ino_t>;

class FolderWalk {
 public:
  FolderWalk(const DiscoveryOptions& options, DiscoveredFiles& found)
      : options(options), found(found) {}

  void walk(const std::filesystem::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
      found.images.push_back(folder);  // its reading fails with a line naming it
      return;
    }
    // A folder reached again, through a link to it or to a folder above it, is not walked again.
    if (!walked.insert({status.st_dev, status.st_ino}).second) {
      found.skipped.push_back({folder, SkipReason::ALREADY_INCLUDED, {}});
      return;
    }
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      entries.push_back(entry->path());
    }
    if (error) {
      // Kept as an entry, so that reading it fails with a line naming it; the walk goes on.
      found.images.push_back(folder);
      return;
    }
    // Directory order is whatever the file system gives; name order makes runs repeatable and
    // outputs comparable.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
      visit(entry);
    }
  }

 private:
  void visit(const std::filesystem::path& entry) {
    if (!options.includeHidden && isHidden(entry)) {
      found.skipped.push_back({entry, SkipReason::HIDDEN, {}});
      return;
    }
    // The queries that take an error code: an entry whose status cannot be read (a link loop,
    // a link into a folder that cannot be searched) must not end the walk.
    std::error_code statusError;
    const auto status = std::filesystem::status(entry, statusError);
    if (status.type() == std::filesystem::file_type::directory) {
      if (::access(entry.c_str(), R_OK | X_OK) != 0) {
        found.images.push_back(entry);
      } else {
        walk(entry);
      }
    } else if (hasImageExtension(entry) &&
               (statusError || status.type() == std::filesystem::file_type::regular)) {
      // An image whose status cannot be read is kept, so that its failure gets its own line.
      found.images.push_back(entry);
    } else {
      found.skipped.push_back({entry, SkipReason::NOT_AN_IMAGE, {}});
    }
  }

  const DiscoveryOptions& options;
  DiscoveredFiles& found;
  std::set<FolderIdentity> walked;
};

}  // namespace

bool hasImageExtension(const std::filesystem::path& path) {
  return isImageFormatExtension(lowerCase(path.extension().string()));
}

DiscoveredFiles discoverImageFiles(const std::vector<std::filesystem::path>& inputs,
                                   const DiscoveryOptions& options) {
  DiscoveredFiles found;
  FolderWalk walk(options, found);
  for (const auto& input : inputs) {
    // A named path whose status cannot be read is kept as a file, whose reading then fails
    // with a line naming it.
    std::error_code error;
    if (std::filesystem::is_directory(input, error)) {
      walk.walk(input);
    } else {
      found.images.push_back(input);
    }
  }
  return found;
}

std::vector<std::filesystem::path> findImageFiles(
    const std::vector<std::filesystem::path>& inputs) {
  return discoverImageFiles(inputs).images;
}

}  // namespace vyr::host
