#pragma once

#include <string>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/segmentation/RegionType.hpp>

namespace boost::serialization {
class access;
}

namespace vyr::algorithms::segmentation {

/// What a segmenter found in an image, in coordinates relative to the image size (x and widths
/// as fractions of its cols, y and heights of its rows), with the segmenter's name, the
/// segmenter's own index and an image-wide index. Shared read-only once handed to an image
/// wrapper; clone gives a changeable copy.
class VYR_EXPORT ImageRegion {
 public:
  ImageRegion();
  ImageRegion(const std::string& segmenter, int localIndex, int globalIndex);
  virtual ~ImageRegion();

  /// A new heap copy of the same class, owned by the caller.
  virtual ImageRegion* clone() const = 0;
  /// Stores type if the class accepts it, else throws std::runtime_error and keeps its type.
  virtual void setRegionType(const RegionType& type) = 0;
  /// The region's pixels in image.
  virtual cv::Mat getRoi(const cv::Mat& image) const = 0;

  std::string getSegmenter() const;
  RegionType getRegionType() const;
  int getLocalIndex() const;
  int getGlobalIndex() const;

 protected:
  ImageRegion(const ImageRegion&) = default;
  ImageRegion& operator=(const ImageRegion&) = default;

  RegionType regionType;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  std::string segmenter;
  int localIndex;
  // Not part of the region text: a reader keeps the number its caller gave.
  int globalIndex;
};

}  // namespace vyr::algorithms::segmentation
