/*
 * Defines the leaf's destructor, which needs no steps of its own.
 */
#include <vyr/algorithms/tagging/AnnotationLeaf.hpp>

namespace vyr::algorithms::tagging {

AnnotationLeaf::~AnnotationLeaf() = default;

}  // namespace vyr::algorithms::tagging
