#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

namespace vyr::algorithms::tagging {

/// A tag that collects related tags; owns its children, whose `parent` points back to it.
class VYR_EXPORT AnnotationGroup : public AnnotationNode {
 public:
  AnnotationGroup() = default;
  ~AnnotationGroup() override;

  /// Checks the group itself, then each child in order.
  void checkValidity(const AnnotationRoot& root) const override;

  /// The first node of this name in depth-first pre-order, the group itself first. When there
  /// is none: null with `noThrow`, else std::runtime_error.
  const AnnotationNode* findNode(const std::string& name, bool noThrow) const;
  /// The first node carrying this index, in the same order; misses as above.
  const AnnotationNode* findNode(int index, bool noThrow) const;

  std::vector<std::unique_ptr<AnnotationNode>> children;
};

}  // namespace vyr::algorithms::tagging
