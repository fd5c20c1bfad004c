#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

namespace vyr::algorithms::tagging {

/// The owner of a tag tree; not a node itself, so it has no name and no flags.
class VYR_EXPORT AnnotationRoot {
 public:
  AnnotationRoot() = default;
  virtual ~AnnotationRoot();

  /// The first node of this name in depth-first pre-order over the top-level nodes. When there
  /// is none: null with `noThrow`, else std::runtime_error.
  const AnnotationNode* findNode(const std::string& name, bool noThrow) const;
  /// The first node carrying this index, in the same order; misses as above.
  const AnnotationNode* findNode(int index, bool noThrow) const;

  std::vector<std::unique_ptr<AnnotationNode>> children;  // top-level nodes, no parent
};

}  // namespace vyr::algorithms::tagging
