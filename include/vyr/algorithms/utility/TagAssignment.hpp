#pragma once

#include <string>
#include <utility>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>

// Failures: assignTags throws std::runtime_error starting "assignTags - " for an index the map
// does not hold or region lists of different sizes; the lists then hold what was added before.

namespace vyr::algorithms::utility {

/// Image-wide assignment: the six-argument form without regions.
VYR_EXPORT void assignTags(const std::vector<std::pair<unsigned int, float>>& scores,
                           const tagging::AnnotationMap& annotationMap,
                           std::vector<tagging::AnnotationResult>& annotations);

/// Turns (node index, score) pairs into tags: each scored node brings its ancestors and
/// associated tags, dismissed tags are suppressed per score list, and nodes of one softmax
/// group compete. `scores`/`annotations` are the image's lists, `regionScores[k]` and
/// `regionAnnotations[k]` those of region k; tags marked for the entire image, or all tags with
/// `assignAllToEntireImage`, go to `annotations`. Results are added to what the lists hold.
VYR_EXPORT void assignTags(
    const std::vector<std::pair<unsigned int, float>>& scores,
    const tagging::AnnotationMap& annotationMap,
    std::vector<tagging::AnnotationResult>& annotations,
    const std::vector<std::vector<std::pair<unsigned int, float>>>& regionScores,
    std::vector<std::vector<tagging::AnnotationResult>>& regionAnnotations,
    const bool& assignAllToEntireImage);

/// Appends (name, score), or raises the score of the first result of that name to `score` if
/// that is greater; a score that is not a number never replaces a stored one.
VYR_EXPORT void addOrModifyAnnotation(std::vector<tagging::AnnotationResult>& annotations,
                                      const std::string& name, const float& score);

/// Appends (lowerIndex, how far below lowerBound) or (upperIndex, how far above upperBound)
/// for a value in [0, 1], each scaled to [0, 1]; nothing for a value between the bounds, a
/// negative value or one that is not a number.
VYR_EXPORT void assignIndexFromBounds(const float& value, const float& lowerBound,
                                      const float& upperBound, const unsigned int& lowerIndex,
                                      const unsigned int& upperIndex,
                                      std::vector<std::pair<unsigned int, float>>& indices);

}  // namespace vyr::algorithms::utility
