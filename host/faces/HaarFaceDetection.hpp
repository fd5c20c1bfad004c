#pragma once

#include <memory>
#include <string>

#include "FaceDetector.hpp"

namespace vyr::host {

/// A HaarFaceDetector on `cascadeFile`, from the host's module of OpenCV's object detection,
/// loaded on first use: OpenCV's object detection library brings in its neural network library
/// and Protocol Buffers, which most configurations (the neural face detector) never use.
/// Throws std::runtime_error naming the cascade file when it cannot be loaded, and ModuleError
/// when the module cannot be.
std::unique_ptr<FaceDetector> loadHaarFaceDetector(const std::string& cascadeFile);

}  // namespace vyr::host

/// The module's one entry point: a detector the caller owns.
extern "C" vyr::host::FaceDetector* vyrHaarFaceDetector(const std::string& cascadeFile);
