/*
 * Models a circular region as a centre and a radius on top of the segmenter name, indices and type
 * held by the base class. Code that handles regions through the base should look at the region
 * type before asking for pixels, because getRoi throws here.
 */
#pragma once

#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/segmentation/ImageRegion.hpp>

namespace vyr::algorithms::segmentation {

/// A circle given by its centre and radius.
class VYR_EXPORT CircularImageRegion : public ImageRegion {
 public:
  CircularImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                      const std::pair<float, float>& center, float radius);
  // Copies every field, the base's local and global index included, so a copy carries the same
  // global index as its source.
  CircularImageRegion(const CircularImageRegion&) = default;
  CircularImageRegion& operator=(const CircularImageRegion&) = default;
  ~CircularImageRegion() override;

  CircularImageRegion* clone() const override;
  /// Accepts only RegionType::CIRCLE.
  void setRegionType(const RegionType& type) override;
  /// UNSUPPORTED for circles: always throws std::runtime_error.
  cv::Mat getRoi(const cv::Mat& image) const override;

  void setCenter(const std::pair<float, float>& center);
  std::pair<float, float> getCenter() const;
  void setRadius(float radius);
  float getRadius() const;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  std::pair<float, float> center;
  float radius;
};

}  // namespace vyr::algorithms::segmentation
