#pragma once

#include <utility>

#include <opencv2/core.hpp>

// The arithmetic that rectangles and faces share for their boxes, in relative coordinates.
namespace vyr::algorithms::segmentation::region_box {

/// fmodf(angle, 360): the remainder keeps the sign of the argument.
float reducedAngle(float angle);

/// Whether an angle turns the box at all.
bool isRotated(float angle);

/// The centre of the unturned box with the given upper-left corner and size, and back.
std::pair<float, float> centerFromUpperLeft(const std::pair<float, float>& upperLeft, float width,
                                            float height);
std::pair<float, float> upperLeftFromCenter(const std::pair<float, float>& center, float width,
                                            float height);

/// The pixels of a box of image: the upright cut-out when it is turned, else the view (or
/// zero-padded copy) of its pixel box.
cv::Mat boxRoi(const cv::Mat& image, const std::pair<float, float>& center, float width,
               float height, float angle);

/// The upright cut-out of a turned box as a new matrix; empty for a box without area.
cv::Mat getRotatedRectangularRoi(const cv::Mat& image, const std::pair<float, float>& center,
                                 float width, float height, float angle);

}  // namespace vyr::algorithms::segmentation::region_box
