/*
 * Models a region outlined by a list of corners, with its name, indices and type held by the base
 * class. As getRoi throws here, callers work from the corners instead of cut-out pixels.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/segmentation/ImageRegion.hpp>

namespace vyr::algorithms::segmentation {

/// A polygon given by its corners in order.
class VYR_EXPORT PolygonalImageRegion : public ImageRegion {
 public:
  PolygonalImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                       const std::vector<std::pair<float, float>>& polygon);
  PolygonalImageRegion(const PolygonalImageRegion&) = default;
  PolygonalImageRegion& operator=(const PolygonalImageRegion&) = default;
  ~PolygonalImageRegion() override;

  PolygonalImageRegion* clone() const override;
  /// Accepts only RegionType::POLYGON.
  void setRegionType(const RegionType& type) override;
  /// UNSUPPORTED for polygons: always throws std::runtime_error.
  cv::Mat getRoi(const cv::Mat& image) const override;

  void setPolygon(const std::vector<std::pair<float, float>>& polygon);
  // Returns a new vector on each call, so edits reach the region only through setPolygon, and
  // begin and end must be taken from one stored result.
  std::vector<std::pair<float, float>> getPolygon() const;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  std::vector<std::pair<float, float>> polygon;
};

}  // namespace vyr::algorithms::segmentation
