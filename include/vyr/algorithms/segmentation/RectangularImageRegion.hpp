#pragma once

#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/segmentation/ImageRegion.hpp>

// Failures: setRegionType throws std::runtime_error
// ("RectangularImageRegion::setRegionType Illegal region type! (N)") for any type but
// RECTANGLE; getRoi throws std::invalid_argument as ImageRegion::getRoi says.

namespace vyr::algorithms::segmentation {

/// A rectangle, possibly turned by its angle (degrees, positive clockwise as the image is viewed)
/// about its centre. Its upper left is the corner of the unturned box.
class VYR_EXPORT RectangularImageRegion : public ImageRegion {
 public:
  /// An unturned rectangle given by its upper-left corner.
  RectangularImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                         const std::pair<float, float>& upperLeft, float width, float height);
  /// A rectangle given by its centre; the angle is reduced with fmodf(angle, 360).
  RectangularImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                         const std::pair<float, float>& center, float width, float height,
                         float angle);
  RectangularImageRegion(const RectangularImageRegion&) = default;
  RectangularImageRegion& operator=(const RectangularImageRegion&) = default;
  ~RectangularImageRegion() override;

  RectangularImageRegion* clone() const override;
  /// Accepts only RegionType::RECTANGLE.
  void setRegionType(const RegionType& type) override;
  /// An unturned rectangle as the view (or zero-padded copy) of its pixel box, a turned one as
  /// a new upright matrix. Every failure is std::invalid_argument: a centre, size or angle
  /// that is NaN or infinite ("... are not finite numbers"), one that maps beyond 2^30 pixels
  /// ("... lie beyond any pixel"), a box wholly outside the image (regionOfInterest's message).
  cv::Mat getRoi(const cv::Mat& image) const override;

  void setUpperLeft(const std::pair<float, float>& upperLeft);
  std::pair<float, float> getUpperLeft() const;
  void setCenter(const std::pair<float, float>& center);
  std::pair<float, float> getCenter() const;
  void setWidth(float width);
  float getWidth() const;
  void setHeight(float height);
  float getHeight() const;
  /// Stores fmodf(angle, 360), which keeps the sign of the argument.
  void setAngle(float angle);
  float getAngle() const;
  /// Whether |angle| > 1e-6.
  bool isRotated() const;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  std::pair<float, float> center;
  float width;
  float height;
  float angle;
};

}  // namespace vyr::algorithms::segmentation
