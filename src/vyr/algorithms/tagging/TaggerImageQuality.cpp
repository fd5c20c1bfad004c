/*
 * Rates the quality of an image with one of two neural networks, one for landscape and one for
 * portrait input, and turns the score into tags. Set-up begins with setNeuralNetFactory, which the
 * other set-up steps check for; setPluginParameters then supplies the segmenter names and the tag
 * tree, and loadResources the networks. After that, annotate resizes the image to cover the
 * network input, cuts a window around the faces if one side is too long, runs the network that
 * fits the orientation and hands the score to assignTags. The factory is held as a plain pointer
 * and used again in annotate, so it must outlive the tagger's use.
 */
#include <vyr/algorithms/tagging/TaggerImageQuality.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

#include <boost/filesystem/operations.hpp>
#include <boost/optional.hpp>
#include <opencv2/core.hpp>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>
#include <vyr/algorithms/utility/TagAssignment.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>
#include <vyr/plugin/Registration.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::tagging {

namespace {

constexpr error_handling::UnitErrors ERRORS{"TaggerImageQuality: "};

using namespace image_quality;

// The quality tag is the node with this index of the tag tree.
constexpr unsigned int QUALITY_NODE_INDEX = 0;

using neural_net_interface::InputData;
using neural_net_interface::NeuralNet;
using neural_net_interface::Shape;
using segmentation::FaceImageRegion;
using segmentation::ImageRegion;

using Section = std::unordered_map<std::string, std::string>;

void requireSegmenterName(const std::string& segmenter, const std::string& key) {
  if (segmenter.empty()) {
    throw ERRORS.runtimeError("Empty segmenter name in parameter " + key);
  }
}

// Tells a missing key, an empty value and a missing file apart by separate messages. Only
// existence is tested here: a directory passes and is rejected later by the parser as not a
// regular file.
std::string readLabelsPath(const Section& section) {
  const auto labels = section.find(PARAMETER_LABELS_XML);
  if (labels == section.end()) {
    throw ERRORS.runtimeError(std::string("Required plugin parameter ") + PARAMETER_LABELS_XML +
                              " could not be found!");
  }
  const std::string& path = labels->second;
  if (path.empty()) {
    throw ERRORS.runtimeError(std::string("Empty filename in parameter ") + PARAMETER_LABELS_XML);
  }
  // Only "not found" is a tagger error; any other failure of the query is the file system's.
  if (boost::filesystem::status(path).type() == boost::filesystem::file_not_found) {
    throw ERRORS.runtimeError("File does not exist " + path);
  }
  return path;
}

std::shared_ptr<const ImageRegion> entireImageRegion(const misc::ImageWrapper& image,
                                                     const std::string& segmenter) {
  const auto regions = image.getImageRegions(segmenter);
  // No region and several regions fail alike, since the result must belong to exactly one region.
  if (regions.size() != 1) {
    throw ERRORS.runtimeError("No region segmented by " + segmenter);
  }
  return regions.front();
}

// A deep copy of the target-sized part of the resized image. The faces are read only when a
// window has to be cut.
cv::Mat networkImage(const cv::Mat& resized, const cv::Size& target,
                     const misc::ImageWrapper& image, const std::string& faceSegmenter) {
  // A cover resize leaves neither side shorter than its target, so this holds when both sides
  // match and nothing has to be cut.
  if (resized.cols <= target.width && resized.rows <= target.height) {
    return resized.clone();
  }
  // For a target of 400 x 300 and a resized image of 600 x 300, a face centre at 0.5 gives the
  // columns from 100 to 499; a centre at 0.9 is held back by the right edge and gives 200 to 599.
  return resized(
             qualityNetworkWindow(resized.size(), target, qualityFaceCentre(image, faceSegmenter)))
      .clone();
}

float score(const NeuralNet& network, const cv::Mat& input, const std::string& layer) {
  const auto outputs = network.forward(InputData(input), {layer}, boost::none);
  // The regressor's score is the first value of the first list; further values are ignored.
  const auto values = outputs.at(layer)->flatten();
  if (values.empty() || values.front().empty()) {
    throw ERRORS.runtimeError("Empty output of layer " + layer);
  }
  return values.front().front();
}

// Each call allocates a new tagger and keeps no pointer to it, so the caller has to take
// ownership.
Tagger* create() { return new TaggerImageQuality(); }

}  // namespace

TaggerImageQuality::TaggerImageQuality() : Tagger(TAGGER_NAME) {}

TaggerImageQuality::~TaggerImageQuality() = default;

void TaggerImageQuality::setNeuralNetFactory(misc::NeuralNetFactory* factory) {
  if (factory == nullptr) {
    throw ERRORS.runtimeError("setNeuralNetFactory() needs a network factory!");
  }
  // Stored before the look-ups, which may throw: the binding stays even if a task is missing.
  neuralNetFactory = factory;
  // Only the names are looked up here; the networks themselves are fetched in loadResources. If
  // the second look-up throws, the landscape name has already been replaced.
  neuralNetNameH = factory->getNeuralNetForTask(TAGGER_NAME, NN_TASK_IQA_REGRESSOR_H);
  neuralNetNameV = factory->getNeuralNetForTask(TAGGER_NAME, NN_TASK_IQA_REGRESSOR_V);
}

void TaggerImageQuality::setPluginParameters(const PluginParameters& pluginParameters) {
  // The factory is not used in this method; the check only enforces the order of the set-up calls.
  if (neuralNetFactory == nullptr) {
    throw ERRORS.runtimeError("setNeuralNetFactory() has to be called first!");
  }
  const auto found = pluginParameters.find(name);
  if (found == pluginParameters.end()) {
    throw ERRORS.runtimeError("Required plugin parameters not found!");
  }
  const Section section = found->second;
  // A missing key surfaces as the map's own out-of-range error. A name read stays in its member
  // even when it is rejected.
  entireImageSegmenter = section.at(PARAMETER_ENTIRE_IMAGE_SEGMENTER);
  requireSegmenterName(entireImageSegmenter, PARAMETER_ENTIRE_IMAGE_SEGMENTER);
  // Added only after the check, so an empty name never enters the list.
  requiredSegmenters.push_back(entireImageSegmenter);
  faceSegmenter = section.at(PARAMETER_FACE_SEGMENTER);
  requireSegmenterName(faceSegmenter, PARAMETER_FACE_SEGMENTER);
  requiredSegmenters.push_back(faceSegmenter);
  // Assigned only once loaded completely, so a failing file leaves the previous tags in place.
  annotationMap = utility::loadTagsFromXml(readLabelsPath(section));
}

void TaggerImageQuality::loadResources() {
  if (neuralNetFactory == nullptr) {
    throw ERRORS.runtimeError("setNeuralNetFactory() has to be called first!");
  }
  // Both networks are needed up front, because the orientation is known only once an image
  // arrives.
  neuralNetH = neuralNetFactory->getNeuralNet(neuralNetNameH, true);
  neuralNetV = neuralNetFactory->getNeuralNet(neuralNetNameV, true);
}

std::vector<LocalizedAnnotationResult> TaggerImageQuality::annotate(
    misc::ImageWrapper& image) const {
  // Both are required even though one runs per image: the landscape network also supplies the
  // input shape for portrait images.
  if (neuralNetH == nullptr || neuralNetV == nullptr) {
    throw ERRORS.runtimeError("loadResources() has to be called first!");
  }
  // Looked up before the resize and the network run, so an image without its region fails early.
  const auto region = entireImageRegion(image, entireImageSegmenter);
  const Shape landscapeInput = neuralNetH->getInputShape();
  // With a landscape input of 400 x 300, an aspect ratio of 0.75 gives a target of 300 x 400, and
  // a ratio of exactly 1.0 keeps 400 x 300.
  const cv::Size target = qualityNetworkInputSize(
      {static_cast<int>(landscapeInput.getWidth()), static_cast<int>(landscapeInput.getHeight())},
      image.getOriginalAspectRatio());
  const cv::Mat resized = image.getImage(
      static_cast<std::uint32_t>(target.width), static_cast<std::uint32_t>(target.height),
      misc::ResizeMethod::HIGH_QUALITY_COVER, misc::ResizeSource::FROM_CACHE, misc::ColorSpace::BGR,
      true);
  const cv::Mat input = networkImage(resized, target, image, faceSegmenter);

  // The orientation of the resized image, not of the window, picks the network.
  const bool landscape = resized.cols >= resized.rows;
  // A square image counts as landscape: resized to 400 x 400 for a 400 x 300 target, it is cut to
  // 300 rows and goes to the landscape network.
  const NeuralNet& network = landscape ? *neuralNetH : *neuralNetV;
  const std::string& networkName = landscape ? neuralNetNameH : neuralNetNameV;
  // Looked up under the name of the chosen network, so that layer and network belong together.
  const std::string& layer =
      neuralNetFactory->getNeuralNetworkParameters(networkName).getLayerUsedByTagger();

  LocalizedAnnotationResult result;
  result.globalIndex = region->getGlobalIndex();
  // The tree must contain the quality node, or assignTags throws. Its ancestors and associated
  // tags can receive the same score.
  utility::assignTags({{QUALITY_NODE_INDEX, score(network, input, layer)}}, annotationMap,
                      result.annotations);
  return {result};
}

}  // namespace vyr::algorithms::tagging

void boost_extension_exported_type_map_function(vyr::plugin::TypeMap& types) {
  using vyr::algorithms::tagging::image_quality::TAGGER_NAME;
  // Registered under the same name that the constructor passes to the base class and that the
  // network look-ups use.
  types.get<vyr::plugin::TaggerFactories>()[TAGGER_NAME].set(&vyr::algorithms::tagging::create);
}
