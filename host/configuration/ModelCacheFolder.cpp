/*
 * Picks the folder for the compiled networks and makes sure it can be used, with an empty path
 * meaning no cache instead of an error.
 */
#include "ModelCacheFolder.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

namespace vyr::host {

namespace {

constexpr const char* CACHE_SUBFOLDER = "vyr/compiled-networks";

}  // namespace

std::filesystem::path modelCacheFolderFor(const char* xdgCacheHome, const char* home) {
  // The XDG base directory rules ignore a relative value.
  if (xdgCacheHome != nullptr && std::filesystem::path(xdgCacheHome).is_absolute()) {
    return std::filesystem::path(xdgCacheHome) / CACHE_SUBFOLDER;
  }
  // An empty value is not absolute, so it counts as unset.
  if (home != nullptr && std::filesystem::path(home).is_absolute()) {
    return std::filesystem::path(home) / ".cache" / CACHE_SUBFOLDER;
  }
  return {};
}

std::filesystem::path usableModelCacheFolder(const std::filesystem::path& folder) {
  if (folder.empty()) {
    return {};
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Creating files in a folder takes both write and search permission, hence the two flags
  // together.
  if (error || !std::filesystem::is_directory(folder, error) ||
      access(folder.c_str(), W_OK | X_OK) != 0) {
    return {};
  }
  return folder;
}

}  // namespace vyr::host
