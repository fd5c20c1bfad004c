#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/ExifOrientation.hpp>

namespace vyr::algorithms::ip {

// Angles are in degrees with the convention of cv::RotatedRect: in image coordinates the width
// edge runs along (cos a, sin a), so a positive angle turns clockwise as the image is viewed.

/// The rotated rectangle whose unrotated box is r, turned by angle about its centre.
VYR_EXPORT cv::RotatedRect cvtRectToRotatedRect(const cv::Rect_<int>& r, float angle);
VYR_EXPORT cv::RotatedRect cvtRectToRotatedRect(const cv::Rect_<float>& r, float angle);

/// The rectangle turned by angle about its centre that has p1 and p2 as opposite corners.
VYR_EXPORT cv::RotatedRect twoPointsAngleToRotatedRect(const cv::Point_<float>& p1,
                                                       const cv::Point_<float>& p2, float angle);

/// As twoPointsAngleToRotatedRect for corners in relative coordinates, whose x unit is
/// aspectRatio times the y unit.
VYR_EXPORT cv::RotatedRect twoPointsAngleToRotatedRectRelative(const cv::Point_<float>& p1,
                                                               const cv::Point_<float>& p2,
                                                               float angle, float aspectRatio);

/// The turned upper-left corner of the rectangle with the given centre, size and angle.
VYR_EXPORT cv::Point_<float> rotatedRectCenterToUpperLeft(float centerX, float centerY, float width,
                                                          float height, float angle);

/// The centre of the rectangle with the given turned upper-left corner, size and angle.
VYR_EXPORT cv::Point_<float> rotatedRectUpperLeftToCenter(float upperLeftX, float upperLeftY,
                                                          float width, float height, float angle);

/// The integer box around r. An unrotated rectangle with whole-pixel edges comes back as its own
/// box while its coordinates stay below 1024.
VYR_EXPORT cv::Rect_<int> boundingRect(cv::RotatedRect r);

/// Draws the four edges of r into image.
VYR_EXPORT void drawRotatedRect(cv::Mat& image, cv::RotatedRect r, cv::Scalar_<double> color,
                                int thickness);

/// The axis-aligned box of the points in the frame that transform maps them to, expressed as a
/// rotated rectangle in the points' own frame.
VYR_EXPORT cv::RotatedRect fitAxisRect(const std::vector<cv::Point_<int>>& points,
                                       cv::Mat& transform);

/// Maps a rectangle in relative coordinates of the stored image to relative coordinates of the
/// image displayed upright. Throws std::invalid_argument when the centre or size leaves [0, 1].
VYR_EXPORT void rotateRegionByExifOrientation(cv::RotatedRect& rect, ExifOrientation orientation);

}  // namespace vyr::algorithms::ip
