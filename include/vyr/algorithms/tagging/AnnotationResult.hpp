#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Failures: none beyond allocation.

namespace vyr::algorithms::tagging {

/// One assigned tag: the name of a node of the tag tree and its score.
struct AnnotationResult {
  AnnotationResult(std::string name, float score) : name(std::move(name)), score(score) {}

  std::string name;
  float score;
};

/// The tags of one image region, in the order in which they were first assigned.
struct LocalizedAnnotationResult {
  std::int32_t globalIndex = 0;
  std::vector<AnnotationResult> annotations;
};

/// UNSUPPORTED: the element of the result of Tagger::annotateIntermediate, kept for the host's
/// plug-in convention; no module of this library fills one.
struct LocalizedIntermediateAnnotationResult {
  std::int32_t globalIndex = 0;
};

}  // namespace vyr::algorithms::tagging
