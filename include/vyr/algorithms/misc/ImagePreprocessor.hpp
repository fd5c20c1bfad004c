#pragma once

#include <functional>
#include <list>
#include <memory>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/ImageRequests.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>

namespace vyr::algorithms::misc {

/// One step of an image preparation chain: reads `source`, replaces `destination`. Every step
/// accepts the same matrix as source and destination, so a Sequence can run its later steps in
/// place. Steps are stateless after construction.
class VYR_EXPORT ImagePreprocessor {
 public:
  virtual void operator()(const cv::Mat& source, cv::Mat& destination) const = 0;

  /// A Resize to the network's input size by its resize method when `withResize` is true
  /// (throwing the parameters' "not set" error when width or height is missing), else a Noop.
  static std::shared_ptr<ImagePreprocessor> fromNeuralNetworkParameters(
      const NeuralNetworkParameters& parameters, const bool& withResize);

  // Declared after operator() so that its slot comes first.
  virtual ~ImagePreprocessor();
};

/// A deep copy.
class VYR_EXPORT Noop : public ImagePreprocessor {
 public:
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;
};

/// The steps in list order, the first from the source into the destination and each further one
/// on the destination in place. Without steps the destination shares the source's pixels.
class VYR_EXPORT Sequence : public ImagePreprocessor {
 public:
  explicit Sequence(const std::list<std::shared_ptr<ImagePreprocessor>>& steps);
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;

 private:
  std::list<std::shared_ptr<ImagePreprocessor>> steps;
};

/// Any function of the step's signature; an empty one throws std::bad_function_call.
class VYR_EXPORT Func : public ImagePreprocessor {
 public:
  explicit Func(std::function<void(const cv::Mat&, cv::Mat&)>& function);
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;

 private:
  std::function<void(const cv::Mat&, cv::Mat&)> function;
};

/// `resize` to a fixed size by a fixed method (PLAIN when none is given).
class VYR_EXPORT Resize : public ImagePreprocessor {
 public:
  Resize(const cv::Size& size, const ResizeMethod& method);
  Resize(const int& width, const int& height);
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;

 private:
  int width;
  int height;
  ResizeMethod method;
};

/// `centerCrop` to a fixed size.
class VYR_EXPORT CenterCrop : public ImagePreprocessor {
 public:
  explicit CenterCrop(const cv::Size& size);
  CenterCrop(const int& width, const int& height);
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;

 private:
  int width;
  int height;
};

/// `pad` to a fixed size.
class VYR_EXPORT Pad : public ImagePreprocessor {
 public:
  explicit Pad(const cv::Size& size);
  Pad(const int& width, const int& height);
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;

 private:
  int width;
  int height;
};

/// `normalize` by a fixed mean and standard deviation.
class VYR_EXPORT Normalize : public ImagePreprocessor {
 public:
  Normalize(const cv::Scalar& mean, const cv::Scalar& standardDeviation);
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;

 private:
  cv::Scalar mean;
  cv::Scalar standardDeviation;
};

/// 32-bit floating point with the same channels and unchanged values (no scaling to 0..1).
class VYR_EXPORT ToFloat : public ImagePreprocessor {
 public:
  void operator()(const cv::Mat& source, cv::Mat& destination) const override;
};

}  // namespace vyr::algorithms::misc
