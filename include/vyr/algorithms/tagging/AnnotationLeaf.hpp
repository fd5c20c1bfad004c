#pragma once

#include <vyr/Export.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

// Failures: none beyond allocation.

namespace vyr::algorithms::tagging {

/// A concrete tag: a node without children.
class VYR_EXPORT AnnotationLeaf : public AnnotationNode {
 public:
  AnnotationLeaf() = default;
  ~AnnotationLeaf() override;
};

}  // namespace vyr::algorithms::tagging
