#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include <vyr/Export.hpp>
#include <vyr/algorithms/segmentation/CircularImageRegion.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/ImageRegion.hpp>
#include <vyr/algorithms/segmentation/PolygonalImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/algorithms/segmentation/RegionType.hpp>

// The text form of a region: one Boost.Serialization text archive (library version 18) of the
// region's static class, ended by a line feed. The global index is not part of it. Reading
// failures are boost::archive::archive_exception.

namespace vyr::algorithms::segmentation {

/// Writes one archive of the base part only.
VYR_EXPORT std::ostream& operator<<(std::ostream& out, const ImageRegion& region);
VYR_EXPORT std::ostream& operator<<(std::ostream& out, const RectangularImageRegion& region);
VYR_EXPORT std::ostream& operator<<(std::ostream& out, const CircularImageRegion& region);
VYR_EXPORT std::ostream& operator<<(std::ostream& out, const PolygonalImageRegion& region);
VYR_EXPORT std::ostream& operator<<(std::ostream& out, const FaceImageRegion& region);

/// Reads one archive and assigns every stored field, segmenter, local index and region type
/// included; the global index keeps its value.
VYR_EXPORT std::istream& operator>>(std::istream& in, ImageRegion& region);
VYR_EXPORT std::istream& operator>>(std::istream& in, RectangularImageRegion& region);
VYR_EXPORT std::istream& operator>>(std::istream& in, CircularImageRegion& region);
VYR_EXPORT std::istream& operator>>(std::istream& in, PolygonalImageRegion& region);
VYR_EXPORT std::istream& operator>>(std::istream& in, FaceImageRegion& region);

/// The text of the region's dynamic class (the base part for a class other than the four),
/// declaring library version 12 so that readers of that version and later ones accept it.
/// Throws std::out_of_range for an empty pointer.
VYR_EXPORT std::string serializeImageRegion(const std::shared_ptr<const ImageRegion>& region);

/// A new region of the class that type names (RECTANGLE, CIRCLE, POLYGON, FACE_4 or FACE_5,
/// else std::runtime_error "invalid region type.") read from text. Segmenter, local index and
/// region type come from the text, which is not checked against type; the global index is the
/// one given.
VYR_EXPORT std::shared_ptr<ImageRegion> deserializeImageRegion(const RegionType& type,
                                                               const std::string& text,
                                                               const std::string& segmenter,
                                                               const int& localIndex,
                                                               const int& globalIndex);

}  // namespace vyr::algorithms::segmentation
