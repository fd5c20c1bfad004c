// The host's module of OpenCV's Haar cascade face detector (see HaarFaceDetection.hpp).
#include "HaarFaceDetection.hpp"
#include "HaarFaceDetector.hpp"

extern "C" __attribute__((visibility("default"))) vyr::host::FaceDetector* vyrHaarFaceDetector(
    const std::string& cascadeFile) {
  return new vyr::host::HaarFaceDetector(cascadeFile);
}
