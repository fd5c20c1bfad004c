/*
 * Checks the value object that describes one network: which items it holds, which are absent and
 * how it is copied. Two samples, one with the required items only and one with all positional
 * arguments given, feed most tests, and a shared table of getters lets the tests walk through the
 * optional items. Absence shows in two ways, as a has method returning false and as a getter
 * throwing std::runtime_error with the item's name. The file names are plain strings here, so no
 * network files are needed.
 */
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::NeuralNetworkParameters;
using vyr::algorithms::misc::ResizeMethod;
using vyr::algorithms::neural_net_interface::InferenceEngine;

namespace {

// Gives the five required arguments and leaves out every optional one, so each optional item must
// be reported as not set.
NeuralNetworkParameters bare() {
  return NeuralNetworkParameters(InferenceEngine::INTEL, "net.xml", "net.bin",
                                 ResizeMethod::HIGH_QUALITY_COVER, ColorSpace::RGB);
}

// Distinct values everywhere, so that a field read through the wrong getter shows.
NeuralNetworkParameters full() {
  // The arguments are matched by position, and neighbours often share a type: 224u and 160u, or
  // 1024u and 128u, could change places and still compile. The order must follow the
  // constructor's.
  return NeuralNetworkParameters(
      InferenceEngine::CORE_ML, "definition", "weights", ResizeMethod::LETTERBOX, ColorSpace::GRAY,
      224u, 160u, 4u, std::string("labels"), -2, std::string("pca"), 1024u, 128u,
      std::string("tagger"), std::string("features"), std::vector<std::string>{"inner", "other"});
}

// Each optional item: its name in the messages, and whether its getter succeeds.
struct OptionalItem {
  // Has to match the name in the exception's text letter for letter, as the expected message is
  // put together from it.
  const char* name;
  // Called just to see whether it throws; the value it reads is dropped.
  std::function<void(const NeuralNetworkParameters&)> get;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// An optional item missing from this table is left out of the loops in expectSameFields and in the
// test for absent items.
const std::vector<OptionalItem>& optionalItems() {
  static const std::vector<OptionalItem> items{
      {"imageWidth", [](const auto& p) { p.getImageWidth(); }},
      {"imageHeight", [](const auto& p) { p.getImageHeight(); }},
      {"batchSize", [](const auto& p) { p.getBatchSize(); }},
      {"labelFile", [](const auto& p) { p.getLabelFile(); }},
      {"rejectionClassIndex", [](const auto& p) { p.getRejectionClassIndex(); }},
      {"additionalOutputLayers", [](const auto& p) { p.additionalOutputLayers(); }},
      {"pcaFile", [](const auto& p) { p.getPcaFile(); }},
      {"featureSizeBeforePca", [](const auto& p) { p.getFeatureSizeBeforePca(); }},
      {"featureSizeAfterPca", [](const auto& p) { p.getFeatureSizeAfterPca(); }},
      {"layerUsedByTagger", [](const auto& p) { p.getLayerUsedByTagger(); }},
      {"layerUsedByFeatureExtractor", [](const auto& p) { p.getLayerUsedByFeatureExtractor(); }},
  };
  return items;
}

// The order is width, height, batch size, additional output layers, PCA file. The tests compare
// the result with vectors of five equal values, so a further entry here needs a change there.
std::vector<bool> presence(const NeuralNetworkParameters& p) {
  return {p.hasImageWidth(), p.hasImageHeight(), p.hasBatchSize(), p.hasAdditionalOutputLayers(),
          p.hasPcaFile()};
}

// Compares the required items by value and the optional ones by presence. Of the optional values
// it compares width, output layers and PCA file; a test that needs the others checks them itself.
void expectSameFields(const NeuralNetworkParameters& actual,
                      const NeuralNetworkParameters& expected) {
  EXPECT_EQ(actual.getInferenceEngine(), expected.getInferenceEngine());
  EXPECT_EQ(actual.getParameterFile(), expected.getParameterFile());
  EXPECT_EQ(actual.getModelFile(), expected.getModelFile());
  EXPECT_EQ(actual.getResizeMethod(), expected.getResizeMethod());
  EXPECT_EQ(actual.getColorSpace(), expected.getColorSpace());
  EXPECT_EQ(presence(actual), presence(expected));
  for (const auto& item : optionalItems()) {
    // Both start as present, and a getter that throws clears its own flag. Separate try blocks are
    // needed so that a throw for one object does not skip the other.
    bool actualPresent = true, expectedPresent = true;
    try {
      // Only std::runtime_error counts as absent; an exception of another type leaves the helper
      // and fails the test.
      item.get(actual);
    } catch (const std::runtime_error&) {
      actualPresent = false;
    }
    try {
      item.get(expected);
    } catch (const std::runtime_error&) {
      expectedPresent = false;
    }
    EXPECT_EQ(actualPresent, expectedPresent) << item.name;
  }
  // The getter throws for an absent width, so it is called only if one is expected. If just the
  // actual object lacks it, the presence check has already failed and the exception then ends the
  // test.
  if (expected.hasImageWidth()) {
    EXPECT_EQ(actual.getImageWidth(), expected.getImageWidth());
  }
  if (expected.hasAdditionalOutputLayers()) {
    EXPECT_EQ(actual.additionalOutputLayers(), expected.additionalOutputLayers());
  }
  if (expected.hasPcaFile()) {
    EXPECT_EQ(actual.getPcaFile(), expected.getPcaFile());
  }
}

TEST(NeuralNetworkParameters, WithoutOptionalItemsReportsEachAsNotSet) {
  const auto parameters = bare();
  EXPECT_EQ(parameters.getInferenceEngine(), InferenceEngine::INTEL);
  EXPECT_EQ(parameters.getParameterFile(), "net.xml");
  EXPECT_EQ(parameters.getModelFile(), "net.bin");
  EXPECT_EQ(parameters.getResizeMethod(), ResizeMethod::HIGH_QUALITY_COVER);
  EXPECT_EQ(parameters.getColorSpace(), ColorSpace::RGB);
  EXPECT_EQ(presence(parameters), std::vector<bool>(5, false));
  for (const auto& item : optionalItems()) {
    try {
      item.get(parameters);
      // Reached only if the getter did not throw, that is, if an item nobody set was returned as
      // if it were there.
      ADD_FAILURE() << item.name;
    } catch (const std::runtime_error& error) {
      // For "batchSize" the full text is "NeuralNetworkParameters - 'batchSize' not set!".
      EXPECT_EQ(error.what(),
                std::string("NeuralNetworkParameters - '") + item.name + "' not set!");
    }
  }
}

TEST(NeuralNetworkParameters, TakesTheOutputLayersAsLastArgument) {
  const auto parameters = full();
  EXPECT_EQ(parameters.getInferenceEngine(), InferenceEngine::CORE_ML);
  EXPECT_EQ(parameters.getParameterFile(), "definition");
  EXPECT_EQ(parameters.getModelFile(), "weights");
  EXPECT_EQ(parameters.getResizeMethod(), ResizeMethod::LETTERBOX);
  EXPECT_EQ(parameters.getColorSpace(), ColorSpace::GRAY);
  // All five has methods must agree before the values are read.
  EXPECT_EQ(presence(parameters), std::vector<bool>(5, true));
  EXPECT_EQ(parameters.getImageWidth(), 224u);
  EXPECT_EQ(parameters.getImageHeight(), 160u);
  EXPECT_EQ(parameters.getBatchSize(), 4u);
  EXPECT_EQ(parameters.getLabelFile(), "labels");
  // A negative index is an ordinary value and comes back unchanged; it does not stand for "not
  // set".
  EXPECT_EQ(parameters.getRejectionClassIndex(), -2);
  EXPECT_EQ(parameters.getPcaFile(), "pca");
  EXPECT_EQ(parameters.getFeatureSizeBeforePca(), 1024u);
  EXPECT_EQ(parameters.getFeatureSizeAfterPca(), 128u);
  EXPECT_EQ(parameters.getLayerUsedByTagger(), "tagger");
  EXPECT_EQ(parameters.getLayerUsedByFeatureExtractor(), "features");
  EXPECT_EQ(parameters.additionalOutputLayers(), (std::vector<std::string>{"inner", "other"}));
}

TEST(NeuralNetworkParameters, FieldsBuildWhatThePositionalConstructorBuilds) {
  // The required items go through the constructor of Fields, the optional ones are assigned by
  // name. The values repeat those of full(), so the two must be changed together.
  NeuralNetworkParameters::Fields fields(InferenceEngine::CORE_ML, "definition", "weights",
                                         ResizeMethod::LETTERBOX, ColorSpace::GRAY);
  fields.imageWidth = 224u;
  fields.imageHeight = 160u;
  fields.batchSize = 4u;
  fields.labelFile = std::string("labels");
  fields.rejectionClassIndex = -2;
  fields.pcaFile = std::string("pca");
  fields.featureSizeBeforePca = 1024u;
  fields.featureSizeAfterPca = 128u;
  fields.layerUsedByTagger = std::string("tagger");
  fields.layerUsedByFeatureExtractor = std::string("features");
  fields.additionalOutputLayers = std::vector<std::string>{"inner", "other"};
  const NeuralNetworkParameters named(fields);
  const NeuralNetworkParameters positional = full();
  expectSameFields(named, positional);
  // These values are compared here because expectSameFields checks no more than their presence.
  EXPECT_EQ(named.getImageHeight(), positional.getImageHeight());
  EXPECT_EQ(named.getBatchSize(), positional.getBatchSize());
  EXPECT_EQ(named.getLabelFile(), positional.getLabelFile());
  EXPECT_EQ(named.getRejectionClassIndex(), positional.getRejectionClassIndex());
  EXPECT_EQ(named.getFeatureSizeBeforePca(), positional.getFeatureSizeBeforePca());
  EXPECT_EQ(named.getFeatureSizeAfterPca(), positional.getFeatureSizeAfterPca());
  EXPECT_EQ(named.getLayerUsedByTagger(), positional.getLayerUsedByTagger());
  EXPECT_EQ(named.getLayerUsedByFeatureExtractor(), positional.getLayerUsedByFeatureExtractor());
}

TEST(NeuralNetworkParameters, ComputeInFloat32UnlessTheFieldsAskForBfloat16) {
  using vyr::algorithms::neural_net_interface::InferencePrecision;
  // full() gives no precision, as the positional arguments have none, so this is the default.
  EXPECT_EQ(full().getInferencePrecision(), InferencePrecision::F32);
  NeuralNetworkParameters::Fields fields(InferenceEngine::INTEL, "net.xml", "net.bin",
                                         ResizeMethod::PLAIN, ColorSpace::BGR);
  EXPECT_EQ(NeuralNetworkParameters(fields).getInferencePrecision(), InferencePrecision::F32);
  // The fields can be changed and used again: each construction reads them as they are at that
  // moment.
  fields.inferencePrecision = InferencePrecision::BF16;
  EXPECT_EQ(NeuralNetworkParameters(fields).getInferencePrecision(), InferencePrecision::BF16);
}

TEST(NeuralNetworkParameters, UseTheDefaultThreadConfigurationAndNoCacheUnlessTheFieldsSetThem) {
  namespace nni = vyr::algorithms::neural_net_interface;
  // Taken from a default object instead of a fixed number, so the test follows the default if it
  // changes.
  const nni::ThreadConfiguration engineDefault;
  EXPECT_EQ(full().getThreadConfiguration().numThreads, engineDefault.numThreads);
  // No cache is expressed as an empty string. Unlike the optional items, this getter does not
  // throw when nothing was set.
  EXPECT_EQ(full().getModelCacheFolder(), "");
  NeuralNetworkParameters::Fields fields(InferenceEngine::INTEL, "net.xml", "net.bin",
                                         ResizeMethod::PLAIN, ColorSpace::BGR);
  // Type, number of threads and binding are all given, so that each can be checked on its own
  // below.
  fields.threadConfiguration =
      nni::ThreadConfiguration(nni::IntelThreadConfigurationType::THREADS, 3, true);
  fields.modelCacheFolder = "/var/cache/networks";
  const NeuralNetworkParameters parameters(fields);
  EXPECT_EQ(parameters.getThreadConfiguration().type, nni::IntelThreadConfigurationType::THREADS);
  EXPECT_EQ(parameters.getThreadConfiguration().numThreads, 3U);
  EXPECT_TRUE(parameters.getThreadConfiguration().bindThread);
  EXPECT_EQ(parameters.getModelCacheFolder(), "/var/cache/networks");
}

TEST(NeuralNetworkParameters, ZeroAndEmptyValuesArePresent) {
  // By position: width 0, no height, no batch size, an empty label file, no rejection index, an
  // empty PCA file, then four absent items and an empty list of output layers.
  const NeuralNetworkParameters parameters(
      InferenceEngine::INTEL, "", "", ResizeMethod::PLAIN, ColorSpace::NONE, 0u, boost::none,
      boost::none, std::string(), boost::none, std::string(), boost::none, boost::none, boost::none,
      boost::none, std::vector<std::string>{});
  // Presence is kept apart from the value: a width of 0 is present, while the height given as
  // boost::none is not. Testing the value itself for zero or emptiness would mix the two up.
  EXPECT_TRUE(parameters.hasImageWidth());
  EXPECT_EQ(parameters.getImageWidth(), 0u);
  EXPECT_FALSE(parameters.hasImageHeight());
  EXPECT_TRUE(parameters.hasAdditionalOutputLayers());
  // An empty list is returned as such; the getter throws only if no list was given.
  EXPECT_TRUE(parameters.additionalOutputLayers().empty());
  EXPECT_TRUE(parameters.hasPcaFile());
  EXPECT_EQ(parameters.getLabelFile(), "");
}

TEST(NeuralNetworkParameters, CopyKeepsEveryItemAndEveryAbsence) {
  // The bare object shows that absent items stay absent in a copy, the full one that present items
  // come along.
  for (const auto& source : {bare(), full()}) {
    const NeuralNetworkParameters copy(source);
    expectSameFields(copy, source);
  }
}

TEST(NeuralNetworkParameters, AssignmentMakesAbsentItemsAbsent) {
  // Starts with every optional item set, so an assignment that copied just the present items of
  // the source would leave old values behind, such as the PCA file checked below.
  auto target = full();
  target = bare();
  expectSameFields(target, bare());
  EXPECT_FALSE(target.hasPcaFile());

  // The opposite direction: items absent in the target have to appear.
  auto grown = bare();
  grown = full();
  expectSameFields(grown, full());
}

}  // namespace
