/*
 * Checks how the factory turns configured parameters into networks, caches them by name and hands
 * them out, using small real networks on the CPU plug-in. Most tests set a parameter map, create
 * through makeNeuralNet or getNeuralNet, and then look the name up with creation switched off to
 * see what the cache holds. Networks share one core, and the plug-in folder's count of description
 * files shows when a new core was made. The libs path takes effect when a core is created, so
 * tests about it first need every holder of an earlier core to be gone. Failures are compared by
 * their message text.
 */
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/BackendNetworks.hpp"
#include "support/PluginFolder.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/TestNetworks.hpp"
#include "support/ThrownMessage.hpp"
#include "vyr/algorithms/neural_net_interface/IntelNeuralNetWrapper.hpp"

using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::NeuralNetFactory;
using vyr::algorithms::misc::NeuralNetworkParameters;
using vyr::algorithms::misc::ResizeMethod;
namespace nni = vyr::algorithms::neural_net_interface;
using nni::implementation_wrapper::IntelNeuralNetWrapper;

namespace {

using vyr::test::messageOf;

// Used both to build the symbolic links and to predict the location that the wrapper reports, so
// the two must agree.
const std::string CPU_PLUGIN = "libopenvino_intel_cpu_plugin.so";

// canonical resolves symbolic links and throws if the folder is missing. A path under a test's own
// link folder therefore differs from this one, even though both lead to the same library.
std::filesystem::path engineFolder() {
  return std::filesystem::canonical(VYR_ENGINE_LIBRARY_FOLDER);
}

class NeuralNetFactoryTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so networks has to stay above
  // files, whose files are written into that folder.
  NeuralNetFactoryTest()
      : files(vyr::test::writeScaledMeanNetwork(networks.string(), "scaled", {1, 3, 224, 224},
                                                {1.0f, 2.0f, 3.0f})) {}

  // Every optional argument left out stays absent in the result. "mean" is set as the tagger's
  // layer in all cases, so networks made from these parameters have it among their outputs.
  NeuralNetworkParameters parameters(
      boost::optional<unsigned> width = boost::none, boost::optional<unsigned> height = boost::none,
      boost::optional<unsigned> batch = boost::none,
      boost::optional<std::vector<std::string>> outputs = boost::none) const {
    NeuralNetworkParameters::Fields fields(nni::InferenceEngine::INTEL, files.description,
                                           files.weights, ResizeMethod::PLAIN, ColorSpace::BGR);
    fields.imageWidth = width;
    fields.imageHeight = height;
    fields.batchSize = batch;
    fields.layerUsedByTagger = std::string("mean");
    fields.additionalOutputLayers = outputs;
    return NeuralNetworkParameters(fields);
  }

  vyr::test::TemporaryFolder networks;
  vyr::test::PluginFolder plugins;
  vyr::test::IrFiles files;
};

// Expected shapes read batch, width, height, channels, whereas the files were written as {1, 3,
// 224, 224}. Width 160, height 120 and batch size 4 give (4, 160, 120, 3); without a batch size
// the first value is 1. In the fourth case the batch size of 4 is dropped as well, because the
// width is missing.
TEST_F(NeuralNetFactoryTest, DerivesTheInputShapeFromWidthHeightAndBatchSize) {
  const struct {
    NeuralNetworkParameters parameters;
    nni::Shape expected;
  } cases[] = {
      {parameters(160, 120), nni::Shape(1, 160, 120, 3)},
      {parameters(160, 120, 4), nni::Shape(4, 160, 120, 3)},
      // Anything short of width and height keeps the files' 224 x 224.
      {parameters(160), nni::Shape(1, 224, 224, 3)},
      {parameters(boost::none, 120, 4), nni::Shape(1, 224, 224, 3)},
      {parameters(), nni::Shape(1, 224, 224, 3)},
  };
  NeuralNetFactory factory;
  for (const auto& testCase : cases) {
    // The same name can serve all cases: the map is replaced each time, and makeNeuralNetInternal
    // builds a new network on each call instead of reading the cache.
    factory.setParameterMap({{"net", testCase.parameters}});
    EXPECT_EQ(factory.makeNeuralNetInternal("net", "")->getInputShape(), testCase.expected);
  }
}

TEST_F(NeuralNetFactoryTest, CreatesWithTheParametersFilesNameAndOutputs) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"landscape", parameters(boost::none, boost::none, boost::none,
                                                    std::vector<std::string>{"scaled"})}});
  const auto net = factory.makeNeuralNetInternal("landscape", "");
  EXPECT_EQ(net->getName(), "landscape");
  // "mean" comes from the tagger's layer and "scaled" from the additional output layers, in this
  // order.
  EXPECT_EQ(net->getOutputNames(), (std::vector<std::string>{"mean", "scaled"}));
  // Each call makes a network of its own.
  EXPECT_NE(factory.makeNeuralNetInternal("landscape", ""), net);
}

// A 1 x 1 convolution by 1 + 2^-10 keeps that factor in float32 and rounds it away in bfloat16,
// which the CPU plug-in would pick on its own on CPUs that have it.
TEST_F(NeuralNetFactoryTest, CreatesNetworksThatComputeInFloat32ByDefault) {
  // bfloat16 has 7 fraction bits, so its step above 1 is 2^-7 and 1 + 2^-10 rounds to 1. float32
  // has 23 and holds the factor, 1.0009765625, exactly.
  const auto fine = vyr::test::writeWeightedChannelMeanNetwork(networks.string(), "fine", 4,
                                                               {1.0f + 0x1p-10f, 0.0f, 0.0f});
  NeuralNetFactory factory;
  factory.setParameterMap({{"net", NeuralNetworkParameters(NeuralNetworkParameters::Fields(
                                       nni::InferenceEngine::INTEL, fine.description, fine.weights,
                                       ResizeMethod::PLAIN, ColorSpace::BGR))}});
  // All pixels are 1 and the other two channels have weight 0, so the mean equals the factor
  // itself. Every value on the way is exact in float32, which is why the result can be compared
  // with == and no tolerance.
  const auto outputs =
      factory.getNeuralNet("net", true)
          ->forward(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(1)), {"score"}, boost::none);
  EXPECT_EQ(outputs.at("score")->flatten().at(0).at(0), 1.0f + 0x1p-10f);
}

TEST_F(NeuralNetFactoryTest, CompilesIntoTheParametersModelCacheFolder) {
  const vyr::test::TemporaryFolder cache;
  NeuralNetworkParameters::Fields fields(nni::InferenceEngine::INTEL, files.description,
                                         files.weights, ResizeMethod::PLAIN, ColorSpace::BGR);
  // The folder is named here but not created, so its existence later shows that a compilation
  // wrote to it.
  fields.modelCacheFolder = (cache.get() / "compiled").string();
  NeuralNetFactory factory;
  factory.setParameterMap(
      {{"cached", NeuralNetworkParameters(fields)}, {"uncached", parameters()}});
  // The network without a cache folder goes first; once "cached" has been made the folder exists,
  // and the check below could no longer tell who created it.
  factory.makeNeuralNet("uncached", "");
  EXPECT_FALSE(std::filesystem::exists(fields.modelCacheFolder));
  factory.makeNeuralNet("cached", "");
  // is_empty throws for a path that does not exist, so a folder that was never created fails the
  // test too.
  EXPECT_FALSE(std::filesystem::is_empty(fields.modelCacheFolder));
}

TEST_F(NeuralNetFactoryTest, TheDefaultLibsPathSelectsTheFactorysOwn) {
  const auto linked = networks.get() / "linked";
  std::filesystem::create_directory(linked);
  // The link gives the same plug-in library a second path. Both locations load, and the reported
  // one tells which libs path was used.
  std::filesystem::create_symlink(engineFolder() / CPU_PLUGIN, linked / CPU_PLUGIN);
  // Each case creates "net" in its own way, next to the plug-in location that must result. The
  // factory's libs path is the linked folder in all of them, so the engine folder shows up only
  // where the factory's path was not applied.
  const struct {
    std::function<void(NeuralNetFactory&)> make;
    std::string location;
  } cases[] = {
      {[](NeuralNetFactory& f) { f.makeNeuralNet("net", NeuralNetFactory::DEFAULT_LIBS_PATH); },
       (linked / CPU_PLUGIN).string()},
      {[&](NeuralNetFactory& f) { f.makeNeuralNet("net", engineFolder().string()); },
       (engineFolder() / CPU_PLUGIN).string()},
      // Another libs path, empty included, is used as it stands.
      {[](NeuralNetFactory& f) { f.makeNeuralNet("net", ""); },
       (engineFolder() / CPU_PLUGIN).string()},
      // A tagger's creation through the cache honours the factory's libs path too.
      {[](NeuralNetFactory& f) { f.getNeuralNet("net", true); }, (linked / CPU_PLUGIN).string()},
  };
  for (const auto& testCase : cases) {
    // A folder for each round makes the count below start from zero. It is declared outside the
    // inner block so that it outlives the factory.
    vyr::test::PluginFolder own;
    {
      // The factory ends with this block, and its network and the core go with it. If the core
      // survived, the next case would reuse it together with the plug-in location of this one.
      NeuralNetFactory factory;
      factory.setLibsPath(linked.string());
      factory.setParameterMap({{"net", parameters()}});
      testCase.make(factory);
      EXPECT_NO_THROW(factory.getNeuralNet("net", false));
      // Fatal on purpose: without a new core in this round, the location would say nothing about
      // this case.
      ASSERT_EQ(own.createdDescriptionFiles(), 1u);
      EXPECT_EQ(IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(), testCase.location);
    }
  }
  EXPECT_EQ(std::string(NeuralNetFactory::DEFAULT_LIBS_PATH), "./shared-libs");
  // 13 characters and the terminating null make 14. A pointer would have its own size instead, so
  // this also holds the constant to being an array.
  EXPECT_EQ(sizeof(NeuralNetFactory::DEFAULT_LIBS_PATH), 14u);
}

TEST_F(NeuralNetFactoryTest, AGivenLibsPathReachesTheBackend) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"net", parameters()}});
  // The folder does not exist, so creation has to fail, and the failure shows whether the path got
  // as far as the engine.
  const std::string message = messageOf([&] { factory.makeNeuralNet("net", "/x"); });
  EXPECT_EQ(message.rfind("IntelNeuralNetWrapper: ", 0), 0u) << message;
  // The failed creation took its core with it; the engine's message names the library it was
  // told to load.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 1u);
  // The library's name is appended to the given path, so the message must quote "/x/" followed by
  // the plug-in's file name.
  EXPECT_NE(message.find("\"/x/" + CPU_PLUGIN + "\""), std::string::npos) << message;
  // A failed creation leaves no entry.
  EXPECT_THROW(factory.getNeuralNet("net", false), std::runtime_error);
}

TEST_F(NeuralNetFactoryTest, GetNeuralNetCreatesOnlyWhenAsked) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"net", parameters()}});
  // Parameters for "net" exist, yet with false they are not used and the look-up fails.
  EXPECT_EQ(messageOf([&] { factory.getNeuralNet("net", false); }),
            "NeuralNetFactory - Neural net net not found!");
  // With true an unknown name gets as far as the parameter look-up, hence a different message from
  // the one with false below.
  EXPECT_EQ(messageOf([&] { factory.getNeuralNet("other", true); }),
            "NeuralNetFactory - Neural net parameter for 'other' not found!");
  EXPECT_EQ(messageOf([&] { factory.getNeuralNet("other", false); }),
            "NeuralNetFactory - Neural net other not found!");

  const auto& first = factory.getNeuralNet("net", true);
  const auto& second = factory.getNeuralNet("net", true);
  // Equal addresses, not just equal pointers: getNeuralNet returns a reference to the cache's own
  // entry.
  EXPECT_EQ(&first, &second);
  factory.makeNeuralNet("net", "");
  EXPECT_EQ(factory.getNeuralNet("net", false), first);
  // The failed look-ups and the repeated creations of "net" left no second core behind.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 1u);
}

TEST_F(NeuralNetFactoryTest, SetNeuralNetReplacesWhatLaterLookUpsGet) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"net", parameters()}});
  // A copy, not a reference: the entry in the cache is replaced below, and a reference to it would
  // then show the new network.
  const std::shared_ptr<nni::NeuralNet> created = factory.getNeuralNet("net", true);
  // Creates a second network from the same parameters without touching the cache, where created
  // stays until setNeuralNet.
  const std::shared_ptr<nni::NeuralNet> own = factory.makeNeuralNetInternal("net", "");

  factory.setNeuralNet("net", own);
  EXPECT_EQ(factory.getNeuralNet("net", false), own);
  EXPECT_EQ(factory.getNeuralNet("net", true), own);
  // The name is taken, so makeNeuralNet keeps the network that was set by hand.
  factory.makeNeuralNet("net", "");
  EXPECT_EQ(factory.getNeuralNet("net", false), own);
  // A name without parameters may take a network too, and its holders keep theirs.
  factory.setNeuralNet("hosts", created);
  EXPECT_EQ(factory.getNeuralNet("hosts", false), created);
  // One owner is the local variable and the other the entry "hosts". A count of 3 would mean that
  // the factory still held the network it replaced under "net".
  EXPECT_EQ(created.use_count(), 2);

  // A null network is refused before the entry changes, so the earlier one is still found
  // afterwards.
  EXPECT_EQ(messageOf([&] { factory.setNeuralNet("net", nullptr); }),
            "NeuralNetFactory - No neural net to cache as net!");
  EXPECT_EQ(factory.getNeuralNet("net", false), own);
}

TEST_F(NeuralNetFactoryTest, MakeNeuralNetCreatesEachNameOnce) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"net", parameters()}});
  factory.makeNeuralNet("net", "");
  const auto cached = factory.getNeuralNet("net", false);
  // No plug-in could be loaded from this path. That the call does not throw shows that a cached
  // name returns before any creation is tried.
  factory.makeNeuralNet("net", "/would/fail");
  EXPECT_EQ(factory.getNeuralNet("net", false), cached);
  EXPECT_EQ(messageOf([&] { factory.makeNeuralNet("absent", ""); }),
            "NeuralNetFactory - Neural net parameter for 'absent' not found!");
}

// Neither message has the "NeuralNetFactory - " prefix: the factory lets the engine's exception
// through, on the way through makeNeuralNet as well as through getNeuralNet.
TEST_F(NeuralNetFactoryTest, PassesTheEnginesFailureUnchanged) {
  NeuralNetFactory factory;
  factory.setParameterMap(
      {{"vyr", NeuralNetworkParameters(nni::InferenceEngine::VYR, "a", "b", ResizeMethod::PLAIN,
                                       ColorSpace::BGR)},
       {"missing", NeuralNetworkParameters(nni::InferenceEngine::INTEL, "/missing.xml", "b",
                                           ResizeMethod::PLAIN, ColorSpace::BGR)}});
  EXPECT_EQ(messageOf([&] { factory.makeNeuralNet("vyr", ""); }),
            "neural_net_interface: vyr neural net not available (check build config)");
  EXPECT_EQ(messageOf([&] { factory.getNeuralNet("missing", true); }),
            "neural_net_interface: intel: definition file not found: /missing.xml");
}

TEST_F(NeuralNetFactoryTest, MakeNeuralNetsOnOneThreadStopsAtTheFirstFailure) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"a", parameters()}, {"c", parameters()}});
  // With one thread the names are handled in list order: "a" is made, "bad" throws, and "c" is not
  // reached although it has parameters.
  EXPECT_EQ(messageOf([&] {
              factory.makeNeuralNets({"a", "bad", "c"}, 1, "");
            }),
            "NeuralNetFactory - Neural net parameter for 'bad' not found!");
  EXPECT_NO_THROW(factory.getNeuralNet("a", false));
  EXPECT_THROW(factory.getNeuralNet("c", false), std::runtime_error);
}

TEST_F(NeuralNetFactoryTest, MakeNeuralNetsWithoutThreadsCreatesNothing) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"a", parameters()}});
  // No thread takes a name, so even "bad", which has no parameters, goes unnoticed.
  EXPECT_NO_THROW(factory.makeNeuralNets({"a", "bad"}, 0, ""));
  EXPECT_THROW(factory.getNeuralNet("a", false), std::runtime_error);
  EXPECT_NO_THROW(factory.makeNeuralNets({}, 3, ""));
}

TEST_F(NeuralNetFactoryTest, LooksUpTheConfiguration) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"net", parameters(64, 48)}});
  factory.setAssignmentMap({{"faces", {"b", "a"}}});
  // The key is a pair of element and task in this order, so the same two strings swapped find
  // nothing, as checked below.
  factory.setTasksMap({{{"ImageQualityTagger", "IMAGE_QUALITY_H"}, "net"}});
  EXPECT_EQ(factory.getNeuralNetworkParameters("net").getImageWidth(), 64u);
  // Compared as sets, so the order "b", "a" given above does not matter.
  EXPECT_EQ(factory.getAssignedNeuralNets("faces"), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(factory.hasNeuralNetForTask("ImageQualityTagger", "IMAGE_QUALITY_H"));
  EXPECT_FALSE(factory.hasNeuralNetForTask("ImageQualityTagger", "IMAGE_QUALITY_V"));
  EXPECT_FALSE(factory.hasNeuralNetForTask("IMAGE_QUALITY_H", "ImageQualityTagger"));
  EXPECT_EQ(factory.getNeuralNetForTask("ImageQualityTagger", "IMAGE_QUALITY_H"), "net");

  // The look-ups are wrapped in functions so that each runs inside messageOf, which needs to catch
  // its exception.
  const struct {
    std::function<void()> lookUp;
    const char* message;
  } missing[] = {
      {[&] { factory.getNeuralNetworkParameters("none"); },
       "NeuralNetFactory - Neural network parameters for neural net 'none' not found!"},
      {[&] { factory.getAssignedNeuralNets("none"); },
       "NeuralNetFactory - Neural net assignment for none not found!"},
      {[&] { factory.getNeuralNetForTask("ImageQualityTagger", "IMAGE_QUALITY_V"); },
       "NeuralNetFactory - Neural net for element ImageQualityTagger and task IMAGE_QUALITY_V not "
       "found!"},
  };
  for (const auto& testCase : missing) {
    EXPECT_EQ(messageOf(testCase.lookUp), testCase.message);
  }
}

TEST_F(NeuralNetFactoryTest, SettersReplaceTheWholeMapButLeaveTheCache) {
  NeuralNetFactory factory;
  factory.setParameterMap({{"net", parameters()}, {"other", parameters()}});
  factory.setTasksMap({{{"e", "t"}, "net"}});
  const auto cached = factory.getNeuralNet("net", true);
  // The new map replaces the old one instead of merging with it, so "net" and "other" both lose
  // their parameters here.
  factory.setParameterMap({{"third", parameters(64, 64)}});
  factory.setTasksMap({{{"e", "u"}, "third"}});
  EXPECT_THROW(factory.getNeuralNetworkParameters("other"), std::runtime_error);
  EXPECT_FALSE(factory.hasNeuralNetForTask("e", "t"));
  // "net" has no parameters any more, but its network was created before and the look-up needs no
  // more than the cache.
  EXPECT_EQ(factory.getNeuralNet("net", false), cached);
  EXPECT_EQ(cached->getInputShape(), nni::Shape(1, 224, 224, 3));
}

TEST_F(NeuralNetFactoryTest, ResetForgetsNetworksAndConfigurationButNotTheLibsPath) {
  const auto linked = networks.get() / "linked";
  std::filesystem::create_directory(linked);
  std::filesystem::create_symlink(engineFolder() / CPU_PLUGIN, linked / CPU_PLUGIN);
  NeuralNetFactory factory;
  factory.setLibsPath(linked.string());
  factory.setParameterMap({{"net", parameters()}});
  factory.setAssignmentMap({{"faces", {"net"}}});
  factory.setTasksMap({{{"e", "t"}, "net"}});
  // Not const, so that the test can release it later. Holding it across the reset keeps the
  // network and its core alive.
  auto held = factory.getNeuralNet("net", true);
  factory.reset();
  EXPECT_THROW(factory.getNeuralNet("net", false), std::runtime_error);
  EXPECT_THROW(factory.getNeuralNetworkParameters("net"), std::runtime_error);
  EXPECT_THROW(factory.getAssignedNeuralNets("faces"), std::runtime_error);
  EXPECT_FALSE(factory.hasNeuralNetForTask("e", "t"));
  // The caller's network lives on.
  EXPECT_EQ(held->getInputShape(), nni::Shape(1, 224, 224, 3));

  // This was the last owner once the factory had been reset. Were it kept, the core would live on
  // and no new description file would be written below.
  held.reset();

  // Nothing holds the core any more, so the next network writes a new description file.
  vyr::test::PluginFolder own;
  // The reset cleared the parameters too, so they must be set again before anything can be
  // created.
  factory.setParameterMap({{"net", parameters()}});
  // The default path stands for the factory's own libs path. The linked location below therefore
  // shows that setLibsPath from before the reset still applies.
  factory.makeNeuralNet("net", NeuralNetFactory::DEFAULT_LIBS_PATH);
  ASSERT_EQ(own.createdDescriptionFiles(), 1u);
  EXPECT_EQ(IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(),
            (linked / CPU_PLUGIN).string());
}

}  // namespace
