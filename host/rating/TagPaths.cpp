/*
 * Loads the tag tree once and turns a tag name into its path of names, root first. A load error of
 * any standard exception type surfaces as ConfigurationError.
 */
#include "TagPaths.hpp"

#include <algorithm>
#include <exception>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

TagPaths::TagPaths(const std::filesystem::path& tagDefinitionFile) {
  try {
    tags = algorithms::utility::loadTagsFromXml(tagDefinitionFile.string());
  } catch (const std::exception& error) {
    throw ConfigurationError(std::string("the tag definitions cannot be read: ") + error.what());
  }
}

std::vector<std::string> TagPaths::pathOf(const std::string& name) const {
  if (!tags.hasName(name)) {
    return {name};
  }
  std::vector<std::string> path;
  // Walks from the tag up to the root, whose parent is null: oak, tree, plant is gathered, then
  // reversed to plant, tree, oak.
  for (const algorithms::tagging::AnnotationNode* node = tags.getNode(name); node != nullptr;
       node = node->parent) {
    path.push_back(node->name);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace vyr::host
