/*
 * Reaches the Haar detector through a function looked up at run time, and takes ownership of the
 * raw pointer it returns.
 */
#include "HaarFaceDetection.hpp"

#include "loading/OptionalModule.hpp"

namespace vyr::host {

std::unique_ptr<FaceDetector> loadHaarFaceDetector(const std::string& cascadeFile) {
  using Entry = decltype(&vyrHaarFaceDetector);
  // When the lookup throws, the static stays uninitialised and the next call tries again.
  static const Entry entry = reinterpret_cast<Entry>(
      optionalModuleSymbol("libvyr_haar_face_detector.so", "vyrHaarFaceDetector"));
  return std::unique_ptr<FaceDetector>(entry(cascadeFile));
}

}  // namespace vyr::host
