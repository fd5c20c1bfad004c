#pragma once

#include <filesystem>
#include <vector>

#include "configuration/HostConfiguration.hpp"
#include "output/RatingWriter.hpp"
#include "store/StoredRatings.hpp"

namespace vyr::host {

/// The columns of the outputs of a run over `files`. The CSV's columns follow the
/// configuration, never the options: the causes it names, and the eyes where its detector and
/// its eye network measure them.
OutputColumns outputColumnsFor(const HostConfiguration& configuration, bool reportFaces,
                               const std::vector<std::filesystem::path>& files);

/// Throws UsageError, with the nearest names, when `filter` names a tag that the
/// configuration's tag definitions lack: a misspelt or wrongly cased name would match nothing,
/// silently.
void checkTagFilter(const HostConfiguration& configuration, const RatingFilter& filter);

}  // namespace vyr::host
