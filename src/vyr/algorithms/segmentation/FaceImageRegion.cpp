/*
 * Describes a face as a box with centre, size and angle, plus a box of the same form for each eye.
 * The centre is what is stored; the upper left corner is computed from it and the current size
 * whenever it is asked for. Eyes start out marked as not set and are filled in later through their
 * setters. Cut-outs of face and eyes are delegated to the region_box functions.
 */
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>

#include <stdexcept>

#include "vyr/algorithms/segmentation/RegionBox.hpp"

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::segmentation {

namespace {

constexpr error_handling::UnitErrors ERRORS{"FaceImageRegion::"};

// These marks are what the eye getters return until an eye is set, so a width of -1 tells a caller
// that there is no eye box yet.
const std::pair<float, float> EYE_NOT_SET_CENTER{-1.0f, -1.0f};
constexpr float EYE_NOT_SET_SIZE = -1.0f;

}  // namespace

// Converts the corner to a centre and passes on angle 0, so both constructors share the type check
// and the eye setup.
FaceImageRegion::FaceImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                                 const std::pair<float, float>& upperLeft, float width,
                                 float height, const RegionType& type)
    : FaceImageRegion(segmenter, localIndex, globalIndex,
                      region_box::centerFromUpperLeft(upperLeft, width, height), width, height,
                      0.0f, type) {}

FaceImageRegion::FaceImageRegion(const std::string& segmenter, int localIndex, int globalIndex,
                                 const std::pair<float, float>& center, float width, float height,
                                 float angle, const RegionType& type)
    : ImageRegion(segmenter, localIndex, globalIndex),
      center(center),
      width(width),
      height(height),
      angle(region_box::reducedAngle(angle)) {
  // An illegal type throws here, in which case no region comes into being.
  setRegionType(type);
  init();
}

FaceImageRegion::~FaceImageRegion() = default;

FaceImageRegion* FaceImageRegion::clone() const { return new FaceImageRegion(*this); }

// Tests before assigning, so a refused type leaves the old one in place. The message shows the
// type as its number.
void FaceImageRegion::setRegionType(const RegionType& type) {
  if (type != RegionType::FACE_4 && type != RegionType::FACE_5 && type != RegionType::FACE_6) {
    throw ERRORS.runtimeError("setRegionType Illegal region type! (" +
                              std::to_string(static_cast<std::uint32_t>(type)) + ")");
  }
  regionType = type;
}

cv::Mat FaceImageRegion::getRoi(const cv::Mat& image) const {
  return region_box::boxRoi(image, center, width, height, angle);
}

// Puts both eyes back to the not-set marks, discarding any values they had.
void FaceImageRegion::init() {
  setLeftEye(EYE_NOT_SET_CENTER, EYE_NOT_SET_SIZE, EYE_NOT_SET_SIZE, 0.0f);
  setRightEye(EYE_NOT_SET_CENTER, EYE_NOT_SET_SIZE, EYE_NOT_SET_SIZE, 0.0f);
}

// Uses the size held at the moment of the call. To place a box of a new size by its corner, set
// width and height first.
void FaceImageRegion::setUpperLeft(const std::pair<float, float>& upperLeft) {
  center = region_box::centerFromUpperLeft(upperLeft, width, height);
}

// The angle plays no part, so for a turned face this is the corner of the box before turning.
std::pair<float, float> FaceImageRegion::getUpperLeft() const {
  return region_box::upperLeftFromCenter(center, width, height);
}

void FaceImageRegion::setCenter(const std::pair<float, float>& center) { this->center = center; }

std::pair<float, float> FaceImageRegion::getCenter() const { return center; }

// The centre stays where it is, so getUpperLeft() gives a different corner after a change of
// width; the same holds for the height.
void FaceImageRegion::setWidth(float width) { this->width = width; }

float FaceImageRegion::getWidth() const { return width; }

void FaceImageRegion::setHeight(float height) { this->height = height; }

float FaceImageRegion::getHeight() const { return height; }

// Reduces the angle just as the constructor does, so that isRotated() and getRoi() work on a
// reduced value whichever way it was set.
void FaceImageRegion::setAngle(float angle) { this->angle = region_box::reducedAngle(angle); }

float FaceImageRegion::getAngle() const { return angle; }

bool FaceImageRegion::isRotated() const { return region_box::isRotated(angle); }

void FaceImageRegion::setLeftEye(const std::pair<float, float>& center, float width, float height,
                                 float angle) {
  // The parameters hide the face's own members of the same names, so these lines store the
  // arguments and leave the face box untouched.
  leftEyeCenter = center;
  leftEyeWidth = width;
  leftEyeHeight = height;
  leftEyeAngle = angle;
}

void FaceImageRegion::setRightEye(const std::pair<float, float>& center, float width, float height,
                                  float angle) {
  rightEyeCenter = center;
  rightEyeWidth = width;
  rightEyeHeight = height;
  rightEyeAngle = angle;
}

std::pair<float, float> FaceImageRegion::getLeftEyeCenter() const { return leftEyeCenter; }

float FaceImageRegion::getLeftEyeWidth() const { return leftEyeWidth; }

float FaceImageRegion::getLeftEyeHeight() const { return leftEyeHeight; }

std::pair<float, float> FaceImageRegion::getRightEyeCenter() const { return rightEyeCenter; }

float FaceImageRegion::getRightEyeWidth() const { return rightEyeWidth; }

float FaceImageRegion::getRightEyeHeight() const { return rightEyeHeight; }

// Eyes always take the turned cut-out, whatever their angle, so that an eye cut-out is always a
// new matrix.
cv::Mat FaceImageRegion::getLeftEyeRoi(const cv::Mat& image) const {
  return region_box::getRotatedRectangularRoi(image, leftEyeCenter, leftEyeWidth, leftEyeHeight,
                                              leftEyeAngle);
}

cv::Mat FaceImageRegion::getRightEyeRoi(const cv::Mat& image) const {
  return region_box::getRotatedRectangularRoi(image, rightEyeCenter, rightEyeWidth, rightEyeHeight,
                                              rightEyeAngle);
}

}  // namespace vyr::algorithms::segmentation
