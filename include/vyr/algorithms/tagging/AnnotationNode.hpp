#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <vyr/Export.hpp>

namespace vyr::algorithms::tagging {

class AnnotationGroup;
class AnnotationRoot;

/// A named node of the tag tree: the common part of leaves and groups.
class VYR_EXPORT AnnotationNode {
 public:
  AnnotationNode() = default;

  /// Throws std::runtime_error naming the first name of `associated`, then of `dismiss`,
  /// that no node of the tree under `root` carries.
  virtual void checkValidity(const AnnotationRoot& root) const;
  virtual ~AnnotationNode();

  /// True if a proper ancestor (parent, its parent, ...) has exactly this name.
  bool isInSubtreeOf(const std::string& name) const;

  std::string name;
  bool hasIndex = false;
  std::int32_t index = -1;
  std::vector<std::string> associated;
  std::vector<std::string> dismiss;
  bool unassignable = false;
  bool hasThreshold = false;
  float threshold = std::numeric_limits<float>::infinity();
  bool global = false;
  bool entireImage = false;
  bool hasSoftmaxGroup = false;
  std::int32_t softmaxGroup = -1;
  AnnotationGroup* parent = nullptr;  // not owned; null for top-level nodes
};

}  // namespace vyr::algorithms::tagging
