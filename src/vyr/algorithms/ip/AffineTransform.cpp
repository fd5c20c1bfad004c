/*
 * Builds and applies affine matrices of doubles, converting between the 2x3 form and the 3x3 form,
 * whose last row is 0, 0, 1. The 3x3 form is what lets transforms be chained by multiplication.
 * Points are mapped as columns (x, y, 1), and matrices of another depth or size are rejected by
 * the two converters.
 */
#include <vyr/algorithms/ip/AffineTransform.hpp>

#include <cmath>
#include <stdexcept>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::ip {

namespace {

constexpr error_handling::UnitErrors MAKE_AFFINE_3X3_ERRORS{"makeAffine3x3 - "};
constexpr error_handling::UnitErrors MAKE_AFFINE_2X3_ERRORS{"makeAffine2x3 - "};

}  // namespace

cv::Mat makeAffine3x3(const cv::Mat& m) {
  if (m.depth() != CV_64F) {
    throw MAKE_AFFINE_3X3_ERRORS.runtimeError("Invalid matrix depth!");
  }
  if (m.rows == 3 && m.cols == 3) {
    // The returned header shares its data with m, so writing to one changes the other; the 2x3
    // case below yields a new matrix.
    return m;
  }
  if (m.rows == 2 && m.cols == 3) {
    const cv::Mat affineRow = (cv::Mat_<double>(1, 3) << 0.0, 0.0, 1.0);
    cv::Mat result;
    cv::vconcat(m, affineRow, result);
    return result;
  }
  throw MAKE_AFFINE_3X3_ERRORS.runtimeError("Invalid matrix dimensions!");
}

cv::Mat makeAffine2x3(const cv::Mat& m) {
  if (m.depth() != CV_64F) {
    throw MAKE_AFFINE_2X3_ERRORS.runtimeError("Invalid matrix depth!");
  }
  if (m.rows == 2 && m.cols == 3) {
    return m;
  }
  if (m.rows != 3 || m.cols != 3) {
    throw MAKE_AFFINE_2X3_ERRORS.runtimeError("Invalid matrix dimensions!");
  }
  // Exact comparison: a last row that differs at all makes the matrix projective, and dropping
  // it would silently change the mapping.
  if (m.at<double>(2, 0) != 0.0 || m.at<double>(2, 1) != 0.0 || m.at<double>(2, 2) != 1.0) {
    throw MAKE_AFFINE_2X3_ERRORS.runtimeError("Matrix is not affine!");
  }
  // The clone gives the result its own data instead of a view into m.
  return m.rowRange(0, 2).clone();
}

cv::Mat makeTranslationMatrix3x3(const cv::Point_<float>& t) {
  cv::Mat result = cv::Mat::eye(3, 3, CV_64F);
  result.at<double>(0, 2) = static_cast<double>(t.x);
  result.at<double>(1, 2) = static_cast<double>(t.y);
  return result;
}

template <typename T>
cv::Point_<T> transformPoint(cv::Mat_<double> m, const cv::Point_<T>& p) {
  // The trailing 1 brings in the translation column: x = 10 with a shift of 2.5 gives 12.5, or 12
  // for integer points. Only the first two rows of the product are read, so 2x3 and 3x3 matrices
  // both work and no perspective division takes place.
  const cv::Mat column =
      (cv::Mat_<double>(3, 1) << static_cast<double>(p.x), static_cast<double>(p.y), 1.0);
  const cv::Mat_<double> product = m * column;
  // The conversion to T truncates toward zero for integer points, by design.
  return cv::Point_<T>(static_cast<T>(product(0, 0)), static_cast<T>(product(1, 0)));
}

template cv::Point_<float> transformPoint<float>(cv::Mat_<double>, const cv::Point_<float>&);
template cv::Point_<int> transformPoint<int>(cv::Mat_<double>, const cv::Point_<int>&);

cv::Point_<float> transformPoint(cv::Mat_<double> m, const cv::Point_<float>& p) {
  // The explicit template argument selects the template; without it this overload would call
  // itself.
  return transformPoint<float>(std::move(m), p);
}

cv::Point_<int> transformPoint(cv::Mat_<double> m, const cv::Point_<int>& p) {
  return transformPoint<int>(std::move(m), p);
}

double angleFromTransform(const cv::Mat_<double>& m) {
  constexpr double pi = 3.141592653589793;
  // Uniform positive scaling cancels out: first-column entries 2 and 2 give 45 degrees, just as 1
  // and 1 do. Results lie between -180 and 180.
  return std::atan2(m(1, 0), m(0, 0)) * 180.0 / pi;
}

}  // namespace vyr::algorithms::ip
