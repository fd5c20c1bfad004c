/*
 * Image preparation steps that share one call shape, source in and destination out, so they can
 * run alone or in a chain. A factory turns network parameters into either a resize step or a plain
 * copy. A chain gives the source to its first step and lets the later ones rework the destination
 * in place. The sizing, cropping, padding and normalizing steps keep their settings from
 * construction and pass them to free functions on each call.
 */
#include <vyr/algorithms/misc/ImagePreprocessor.hpp>

#include <vyr/algorithms/misc/ResizePrimitives.hpp>

namespace vyr::algorithms::misc {

ImagePreprocessor::~ImagePreprocessor() = default;

std::shared_ptr<ImagePreprocessor> ImagePreprocessor::fromNeuralNetworkParameters(
    const NeuralNetworkParameters& parameters, const bool& withResize) {
  // Decided before the parameters are read, so a missing size does not matter when no resizing is
  // wanted.
  if (!withResize) {
    return std::make_shared<Noop>();
  }
  // Read in this order so that a missing width is reported before a missing height.
  const unsigned int width = parameters.getImageWidth();
  const unsigned int height = parameters.getImageHeight();
  const ResizeMethod method = parameters.getResizeMethod();
  return std::make_shared<Resize>(cv::Size(static_cast<int>(width), static_cast<int>(height)),
                                  method);
}

void Noop::operator()(const cv::Mat& source, cv::Mat& destination) const {
  source.copyTo(destination);
}

Sequence::Sequence(const std::list<std::shared_ptr<ImagePreprocessor>>& steps) : steps(steps) {}

void Sequence::operator()(const cv::Mat& source, cv::Mat& destination) const {
  if (steps.empty()) {
    // With no steps the destination becomes another header on the source's pixels, unlike Noop,
    // which copies them.
    destination = source;
    return;
  }
  auto step = steps.begin();
  (**step)(source, destination);
  // From here on source and destination are the same matrix, so a step placed after the first must
  // cope with that.
  for (++step; step != steps.end(); ++step) {
    (**step)(destination, destination);
  }
}

Func::Func(std::function<void(const cv::Mat&, cv::Mat&)>& function) : function(function) {}

void Func::operator()(const cv::Mat& source, cv::Mat& destination) const {
  function(source, destination);
}

Resize::Resize(const cv::Size& size, const ResizeMethod& method)
    : width(size.width), height(size.height), method(method) {}

Resize::Resize(const int& width, const int& height)
    : width(width), height(height), method(ResizeMethod::PLAIN) {}

void Resize::operator()(const cv::Mat& source, cv::Mat& destination) const {
  resize(source, destination, cv::Size(width, height), method);
}

CenterCrop::CenterCrop(const cv::Size& size) : width(size.width), height(size.height) {}

CenterCrop::CenterCrop(const int& width, const int& height) : width(width), height(height) {}

void CenterCrop::operator()(const cv::Mat& source, cv::Mat& destination) const {
  centerCrop(source, destination, width, height);
}

Pad::Pad(const cv::Size& size) : width(size.width), height(size.height) {}

Pad::Pad(const int& width, const int& height) : width(width), height(height) {}

void Pad::operator()(const cv::Mat& source, cv::Mat& destination) const {
  pad(source, destination, width, height);
}

Normalize::Normalize(const cv::Scalar& mean, const cv::Scalar& standardDeviation)
    : mean(mean), standardDeviation(standardDeviation) {}

void Normalize::operator()(const cv::Mat& source, cv::Mat& destination) const {
  normalize(source, destination, mean, standardDeviation);
}

void ToFloat::operator()(const cv::Mat& source, cv::Mat& destination) const {
  // Changes the depth but not the range or the channel count: a byte of 255 becomes 255.0.
  source.convertTo(destination, CV_32F, 1.0, 0.0);
}

}  // namespace vyr::algorithms::misc
