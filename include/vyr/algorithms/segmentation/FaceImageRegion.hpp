#pragma once

#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/segmentation/ImageRegion.hpp>

namespace vyr::algorithms::segmentation {

/// A face: a possibly turned box with the same accessors as RectangularImageRegion, and two
/// eyes, each a turned box of its own. An eye not yet set has centre (-1, -1) and size -1.
class VYR_EXPORT FaceImageRegion : public ImageRegion {
 public:
  /// An unturned face box given by its upper-left corner; type must be FACE_4, FACE_5 or
  /// FACE_6, else std::runtime_error is thrown.
  FaceImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                  const std::pair<float, float>& upperLeft, float width, float height,
                  const RegionType& type);
  /// A face box given by its centre; the angle is reduced with fmodf(angle, 360).
  FaceImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                  const std::pair<float, float>& center, float width, float height, float angle,
                  const RegionType& type);
  FaceImageRegion(const FaceImageRegion&) = default;
  FaceImageRegion& operator=(const FaceImageRegion&) = default;
  ~FaceImageRegion() override;

  FaceImageRegion* clone() const override;
  /// Accepts FACE_4, FACE_5 and FACE_6.
  void setRegionType(const RegionType& type) override;
  /// The pixels of the face box, as RectangularImageRegion::getRoi.
  cv::Mat getRoi(const cv::Mat& image) const override;

  /// Resets both eyes to "not set".
  void init();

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

  /// The eye angles are stored as given, not reduced.
  void setLeftEye(const std::pair<float, float>& center, float width, float height, float angle);
  void setRightEye(const std::pair<float, float>& center, float width, float height, float angle);
  std::pair<float, float> getLeftEyeCenter() const;
  float getLeftEyeWidth() const;
  float getLeftEyeHeight() const;
  std::pair<float, float> getRightEyeCenter() const;
  float getRightEyeWidth() const;
  float getRightEyeHeight() const;

  /// The upright cut-out of an eye as a new matrix; empty while the eye is not set.
  cv::Mat getLeftEyeRoi(const cv::Mat& image) const;
  cv::Mat getRightEyeRoi(const cv::Mat& image) const;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  std::pair<float, float> center;
  float width;
  float height;
  float angle;
  std::pair<float, float> leftEyeCenter;
  float leftEyeWidth;
  float leftEyeHeight;
  float leftEyeAngle;
  std::pair<float, float> rightEyeCenter;
  float rightEyeWidth;
  float rightEyeHeight;
  float rightEyeAngle;
};

}  // namespace vyr::algorithms::segmentation
