#pragma once

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>

// Failures: makeAffine3x3 and makeAffine2x3 throw std::runtime_error for a matrix that is not
// CV_64F, not 2x3 or 3x3, or (2x3 form of a 3x3) not affine; messages start with the function's
// name and " - ". The other functions throw nothing of their own.

namespace vyr::algorithms::ip {

// Affine matrices are CV_64F, either 2x3 or 3x3 with the last row (0, 0, 1). A point (x, y) is
// transformed by multiplying the matrix with the column (x, y, 1) and keeping the first two rows.

/// The 3x3 form of a 2x3 or 3x3 matrix; a 3x3 argument is returned as a header on its own data.
VYR_EXPORT cv::Mat makeAffine3x3(const cv::Mat& m);

/// The 2x3 form of a 2x3 matrix (a header on its data) or of a 3x3 matrix whose last row is
/// exactly (0, 0, 1) (a copy of its first two rows).
VYR_EXPORT cv::Mat makeAffine2x3(const cv::Mat& m);

/// The 3x3 translation by t.
VYR_EXPORT cv::Mat makeTranslationMatrix3x3(const cv::Point_<float>& t);

/// The image of p under the 2x3 or 3x3 matrix m, computed in double; integer results are
/// truncated toward zero.
template <typename T>
VYR_EXPORT cv::Point_<T> transformPoint(cv::Mat_<double> m, const cv::Point_<T>& p);

extern template cv::Point_<float> transformPoint<float>(cv::Mat_<double>, const cv::Point_<float>&);
extern template cv::Point_<int> transformPoint<int>(cv::Mat_<double>, const cv::Point_<int>&);

VYR_EXPORT cv::Point_<float> transformPoint(cv::Mat_<double> m, const cv::Point_<float>& p);
VYR_EXPORT cv::Point_<int> transformPoint(cv::Mat_<double> m, const cv::Point_<int>& p);

/// The rotation angle of m in degrees, atan2(m(1,0), m(0,0)); for the matrix that
/// cv::getRotationMatrix2D builds for an angle a this is -a.
VYR_EXPORT double angleFromTransform(const cv::Mat_<double>& m);

}  // namespace vyr::algorithms::ip
