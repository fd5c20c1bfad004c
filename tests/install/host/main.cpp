#include <iostream>
#include <string>

#include <vyr/vyr.hpp>

// A host outside the tree: it configures a factory as docs/library.md shows, with the names the
// tagger publishes, and prepares an image window as the tagger cuts it.
int main() {
  using namespace vyr::algorithms;
  using namespace vyr::algorithms::tagging::image_quality;
  const vyr::error_handling::AlgorithmsException error(
      vyr::error_handling::AlgorithmsStatusCodes::IMAGE_TOO_SMALL, "from the installed library");
  std::cout << vyr::getVersion() << '\n' << error.what() << '\n';

  auto record = [](unsigned width, unsigned height) {
    misc::NeuralNetworkParameters::Fields fields(
        neural_net_interface::InferenceEngine::INTEL, "models/image-quality.xml",
        "models/image-quality.bin", misc::ResizeMethod::HIGH_QUALITY_COVER, misc::ColorSpace::BGR);
    fields.imageWidth = width;
    fields.imageHeight = height;
    fields.layerUsedByTagger = std::string("quality");
    return misc::NeuralNetworkParameters(fields);
  };
  misc::NeuralNetFactory factory;
  factory.setParameterMap({{"quality-h", record(384, 256)}, {"quality-v", record(256, 384)}});
  factory.setTasksMap({{{TAGGER_NAME, NN_TASK_IQA_REGRESSOR_H}, "quality-h"},
                       {{TAGGER_NAME, NN_TASK_IQA_REGRESSOR_V}, "quality-v"}});
  std::cout << factory.getNeuralNetForTask(TAGGER_NAME, NN_TASK_IQA_REGRESSOR_V) << ' '
            << factory.getNeuralNetworkParameters("quality-v").getLayerUsedByTagger() << '\n';
  std::cout << tagging::qualityNetworkWindow({299, 224}, {224, 224}, {0.5F, 0.5F}) << '\n';
}
