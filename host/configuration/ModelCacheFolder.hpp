#pragma once

#include <filesystem>

namespace vyr::host {

/// Where the engine keeps the host's compiled networks between runs: "vyr/compiled-networks"
/// under the user's cache folder, $XDG_CACHE_HOME when it is set to an absolute path, else
/// $HOME/.cache. Empty when neither gives a folder. Takes the two variables' values (null when
/// unset).
std::filesystem::path modelCacheFolderFor(const char* xdgCacheHome, const char* home);

/// `folder`, created if need be, when the host can write into it; otherwise empty, and the
/// networks are compiled without a cache.
std::filesystem::path usableModelCacheFolder(const std::filesystem::path& folder);

}  // namespace vyr::host
