#pragma once

#include <filesystem>
#include <optional>

#include "HostConfiguration.hpp"

namespace vyr::host {

/// A network that reports causes of low quality states them in a JSON file beside its
/// description, `NAME.causes.json` beside `NAME.xml`: the output layer that holds them and one
/// entry per value of that layer, in the layer's order, with the cause's name, the node of its
/// tag and the strength above which the tag is given:
///
///     {"layer": "causes",
///      "causes": [{"name": "blur", "tagIndex": 4, "threshold": 0.3}, ...]}
///
/// The model builders write it with the network.
std::filesystem::path causeListFileOf(const std::filesystem::path& networkDescription);

/// The thresholds a cause list may hold: the tagger's lie inside (0, 1); a detail network's may
/// also be 1 or more, where the detail view never gives the cause's tag.
enum class CauseThresholds { BELOW_ONE, MAY_NEVER_FIRE };

/// The causes stated beside the network whose description is `networkDescription`; none when
/// there is no list beside it. Throws ConfigurationError, naming the list's file, for a list
/// that cannot be read or parsed, a missing, mistyped or unknown key, a threshold outside
/// those `thresholds` allow or two causes of one name.
std::optional<CauseConfiguration> readCauseListOf(
    const std::filesystem::path& networkDescription,
    CauseThresholds thresholds = CauseThresholds::BELOW_ONE);

}  // namespace vyr::host
