/*
 * Prepares an image-quality tagger for tests. QualityNetworks writes two networks and describes
 * them to a factory, createRegisteredTagger() gets a tagger out of the shared library, and
 * ConfiguredQualityTagger joins the two and loads the resources. Names hold the steps together:
 * TAGGER_NAME selects the factory, the parameter section and the network tasks alike. The tagger
 * is given a pointer to the network factory, so the networks have to outlive it.
 */
#include "support/QualityTaggerHost.hpp"

#include <dlfcn.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/tagging/TaggerImageQuality.hpp>
#include <vyr/plugin/Registration.hpp>
#include <vyr/plugin/TypeMap.hpp>

#include "support/QualityNetworks.hpp"

namespace vyr::test {

namespace {

using algorithms::misc::NeuralNetworkParameters;
using namespace algorithms::tagging::image_quality;

// The namespace every tag definition file declares.
const std::string TAGS_NAMESPACE = "https://vyr.example.org/schemas/tagging/Annotations";

// The size given here must be the one the network file was written with, since its input shape is
// fixed.
NeuralNetworkParameters networkParameters(const IrFiles& files, std::size_t width,
                                          std::size_t height, const std::string& taggerLayer) {
  NeuralNetworkParameters::Fields fields(
      algorithms::neural_net_interface::InferenceEngine::INTEL, files.description, files.weights,
      algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER, algorithms::misc::ColorSpace::BGR);
  fields.imageWidth = static_cast<unsigned int>(width);
  fields.imageHeight = static_cast<unsigned int>(height);
  fields.layerUsedByTagger = taggerLayer;
  return NeuralNetworkParameters(fields);
}

}  // namespace

// The "associated" attribute refers to the second leaf by its name, so the two spellings must stay
// equal. That leaf has no index of its own.
std::string qualityTags() {
  return tagDefinition(
      "<group name=\"technical\"><leaf name=\"quality\" index=\"0\" associated=\"rated\"/></group>"
      "<leaf name=\"rated\"/>");
}

std::string tagDefinition(const std::string& nodes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root xmlns=\"" + TAGS_NAMESPACE + "\">\n" +
         nodes + "\n</root>\n";
}

// RTLD_NOW resolves the library's functions on opening, so an unresolved one fails here rather
// than in the middle of a test. RTLD_LOCAL keeps its symbols out of the global scope, so the entry
// point is fetched with dlsym.
std::unique_ptr<algorithms::tagging::Tagger> createRegisteredTagger() {
  // Opened once and kept for the life of the process, as a host keeps its plug-ins.
  static void* const library = dlopen(VYR_ALGORITHMS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw std::runtime_error(std::string("cannot open the library: ") + dlerror());
  }
  void* symbol = dlsym(library, plugin::REGISTRATION_FUNCTION_NAME);
  if (symbol == nullptr) {
    throw std::runtime_error(std::string("no registration function: ") + dlerror());
  }
  const auto registration = reinterpret_cast<plugin::RegistrationFunction>(symbol);
  // The map lives only for this call, so the tagger must not depend on its factory afterwards.
  // at() throws std::out_of_range if the library registered nothing under TAGGER_NAME.
  plugin::TypeMap types;
  registration(types);
  return std::unique_ptr<algorithms::tagging::Tagger>(
      types.get<plugin::TaggerFactories>().at(TAGGER_NAME).create());
}

algorithms::PluginParameters qualityParameters(const std::string& labelsFile) {
  return {{TAGGER_NAME,
           {{PARAMETER_ENTIRE_IMAGE_SEGMENTER, ENTIRE_IMAGE_SEGMENTER},
            {PARAMETER_FACE_SEGMENTER, FACE_SEGMENTER},
            {PARAMETER_LABELS_XML, labelsFile}}}};
}

QualityNetworks::QualityNetworks(std::size_t landscapeWidth, std::size_t landscapeHeight,
                                 const std::string& taggerLayer) {
  // Width and height swap between the two networks: 640 x 480 for landscape means 480 x 640 for
  // portrait. Channel 0 is blue because the parameters declare BGR. A blue mean of 100 scores 100
  // in the first and -100 in the second. The output keeps its default name "score" whatever
  // `taggerLayer` says, so another value names a layer that is not an output here.
  const auto landscape = writeChannelMeanNetwork(folder.string(), LANDSCAPE_NETWORK, landscapeWidth,
                                                 landscapeHeight, 0, LANDSCAPE_SCALE);
  const auto portrait = writeChannelMeanNetwork(folder.string(), PORTRAIT_NETWORK, landscapeHeight,
                                                landscapeWidth, 0, PORTRAIT_SCALE);
  networkFactory.setParameterMap(
      {{LANDSCAPE_NETWORK,
        networkParameters(landscape, landscapeWidth, landscapeHeight, taggerLayer)},
       {PORTRAIT_NETWORK,
        networkParameters(portrait, landscapeHeight, landscapeWidth, taggerLayer)}});
  // Maps a pair of tagger and task to a network name, which must be a key of the parameter map
  // above.
  networkFactory.setTasksMap({{{TAGGER_NAME, NN_TASK_IQA_REGRESSOR_H}, LANDSCAPE_NETWORK},
                              {{TAGGER_NAME, NN_TASK_IQA_REGRESSOR_V}, PORTRAIT_NETWORK}});
  networkFactory.setAssignmentMap({});
  networkFactory.setLibsPath("");
}

std::string QualityNetworks::writeFile(const std::string& name, const std::string& content) const {
  const auto path = (folder.get() / name).string();
  // The temporary stream is closed at the end of this statement, so the content is flushed before
  // the path is returned. An existing file of that name is replaced.
  std::ofstream(path) << content;
  return path;
}

// The networks are declared before the tagger, so they are built first and destroyed last, which
// keeps the factory pointer valid for the tagger's whole life. The factory and the parameters are
// set, and the tag file written, before loadResources() runs.
ConfiguredQualityTagger::ConfiguredQualityTagger(std::size_t landscapeWidth,
                                                 std::size_t landscapeHeight,
                                                 const std::string& tags,
                                                 const std::string& taggerLayer)
    : qualityNetworks(landscapeWidth, landscapeHeight, taggerLayer),
      qualityTagger(createRegisteredTagger()) {
  qualityTagger->setNeuralNetFactory(&qualityNetworks.factory());
  qualityTagger->setPluginParameters(
      qualityParameters(qualityNetworks.writeFile("tags.xml", tags)));
  qualityTagger->loadResources();
}

}  // namespace vyr::test
