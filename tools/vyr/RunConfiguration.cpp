/*
 * Works out from the configuration which columns a run's outputs have, and checks a tag filter
 * against the tag definitions. The definitions are loaded only when the filter names a tag, and
 * the check either returns quietly or throws.
 */
#include "RunConfiguration.hpp"

#include <string>

#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include "ExitStatus.hpp"
#include "TagSuggestions.hpp"

namespace vyr::host {

OutputColumns outputColumnsFor(const HostConfiguration& configuration, bool reportFaces,
                               const std::vector<std::filesystem::path>& files) {
  OutputColumns columns;
  columns.pathWidth = pathColumnWidth(files);
  columns.faces = reportFaces;
  // An eye network alone is not enough: with a detector other than the neural one the eyes are
  // left out.
  columns.eyes = configuration.faceDetector == FaceDetectorKind::NEURAL &&
                 configuration.eyeNetwork.has_value();
  if (configuration.causes) {
    for (const CauseTag& cause : configuration.causes->tags) {
      columns.causes.push_back(cause.name);
    }
  }
  return columns;
}

void checkTagFilter(const HostConfiguration& configuration, const RatingFilter& filter) {
  if (!filter.tag) {
    return;
  }
  const auto tags =
      vyr::algorithms::utility::loadTagsFromXml(configuration.tagDefinitionFile.string());
  if (tags.hasName(*filter.tag)) {
    return;
  }
  std::vector<std::string> names;
  for (const auto* node : tags.getAllNodes()) {
    names.push_back(node->name);
  }
  std::string message =
      "--tag \"" + *filter.tag + "\" is not a tag of " + configuration.tagDefinitionFile.string();
  const std::vector<std::string> nearest = nearestNames(*filter.tag, names);
  // Three names read: did you mean "a", "b" or "c"? With two, the second already takes the "or"; a
  // single name takes the first branch, as index 0 is tested before the last position.
  for (std::size_t index = 0; index < nearest.size(); ++index) {
    message += (index == 0                    ? "; did you mean \""
                : index + 1 == nearest.size() ? " or \""
                                              : ", \"") +
               nearest[index] + '"';
  }
  throw UsageError(message + (nearest.empty() ? "" : "?"));
}

}  // namespace vyr::host
