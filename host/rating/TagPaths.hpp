#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <vyr/algorithms/tagging/AnnotationMap.hpp>

namespace vyr::host {

/// Where each tag stands in the tag tree, for hierarchical keywords.
class TagPaths {
 public:
  /// Reads the tag definition file. Throws ConfigurationError when it cannot.
  explicit TagPaths(const std::filesystem::path& tagDefinitionFile);

  /// The names from the top of the tree down to the tag `name`, every ancestor included,
  /// whether or not it is assignable; just the name for a tag the tree lacks.
  std::vector<std::string> pathOf(const std::string& name) const;

 private:
  algorithms::tagging::AnnotationMap tags;
};

}  // namespace vyr::host
