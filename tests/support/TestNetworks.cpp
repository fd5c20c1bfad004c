/*
 * Builds a small OpenVINO graph whose output can be worked out by hand, and saves it as an XML and
 * a binary file whose paths go back to the caller.
 */
#include "support/TestNetworks.hpp"

#include <filesystem>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

namespace vyr::test {

namespace {

IrFiles save(const std::shared_ptr<ov::Model>& model, const std::string& folder,
             const std::string& name) {
  const std::filesystem::path base = std::filesystem::path(folder) / name;
  IrFiles files{base.string() + ".xml", base.string() + ".bin"};
  // Plain serialisation keeps the weights in 32 bits, so expected values stay exact.
  ov::serialize(model, files.description, files.weights);
  return files;
}

}  // namespace

IrFiles writeWeightedChannelMeanNetwork(const std::string& folder, const std::string& name,
                                        std::size_t size, const std::vector<float>& weights) {
  using namespace ov::opset13;
  auto input = std::make_shared<Parameter>(ov::element::f32, ov::Shape{1, 3, size, size});
  input->set_friendly_name("input");
  // The kernel's shape is output channels, input channels, height, width, so `weights` needs one
  // value per input channel. Weights 1, 2, 3 on channels 4, 5, 6 give 4 + 10 + 18 = 32 at a pixel.
  auto kernel = Constant::create(ov::element::f32, ov::Shape{1, 3, 1, 1}, weights);
  auto convolution =
      std::make_shared<Convolution>(input, kernel, ov::Strides{1, 1}, ov::CoordinateDiff{0, 0},
                                    ov::CoordinateDiff{0, 0}, ov::Strides{1, 1});
  // Axes 2 and 3 are height and width; without kept dimensions the mean has shape (1, 1).
  auto axes = Constant::create(ov::element::i64, ov::Shape{2}, {2, 3});
  auto mean = std::make_shared<ReduceMean>(convolution, axes, false);
  mean->set_friendly_name("score");
  auto result = std::make_shared<Result>(mean);
  auto model =
      std::make_shared<ov::Model>(ov::ResultVector{result}, ov::ParameterVector{input}, name);
  return save(model, folder, name);
}

}  // namespace vyr::test
