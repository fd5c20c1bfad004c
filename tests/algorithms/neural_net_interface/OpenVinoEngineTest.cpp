/*
 * Runs the OpenVINO engine wrapper with the real CPU plugin on small networks written to a
 * temporary folder. Tests that infer share one order: write the network files, create a core from
 * a plugin description, read the model, ask for float planar input and float outputs, compile,
 * create a request, fill its input, infer and read the score. The score can be worked out by hand,
 * so the tests on rewritten files and on the compile cache can tell a right result from a wrong
 * one.
 */
#include "vyr/algorithms/neural_net_interface/OpenVinoEngine.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/BackendNetworks.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/TestNetworks.hpp"

namespace engine = vyr::algorithms::neural_net_interface::implementation_wrapper::engine;

namespace {

// Registers a single plugin under the name "CPU", the device name the tests pass to compile(). The
// folder must exist, since the stream does not create it. The stream closes on return, so the
// description is complete before a core reads it.
std::string writePluginDescription(const std::filesystem::path& folder) {
  const auto location =
      std::filesystem::path(engine::engineLibraryFolder()) / "libopenvino_intel_cpu_plugin.so";
  const auto file = folder / "plugins.xml";
  std::ofstream out(file);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
      << "<ie><plugins><plugin name=\"CPU\" location=\"" << location.string()
      << "\" /></plugins></ie>\n";
  return file.string();
}

TEST(OpenVinoEngine, FindsTheCpuPluginBesideTheEngineLibrary) {
  const auto folder = std::filesystem::path(engine::engineLibraryFolder());
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_TRUE(std::filesystem::exists(folder / "libopenvino_intel_cpu_plugin.so"));
}

TEST(OpenVinoEngine, InfersAHandBuiltNetworkOnTheCpuPlugin) {
  vyr::test::TemporaryFolder folder;
  const auto files = vyr::test::writeWeightedChannelMeanNetwork(folder.string(), "weighted", 4,
                                                                {0.5f, -1.0f, 2.0f});
  ASSERT_TRUE(std::filesystem::exists(files.description));
  ASSERT_TRUE(std::filesystem::exists(files.weights));

  engine::Core core(writePluginDescription(folder.get()));
  auto model = core.readModel(files.description, files.weights);
  EXPECT_EQ(model->inputNames(), std::vector<std::string>{"input"});
  EXPECT_EQ(model->outputNames(), std::vector<std::string>{"score"});
  // Comes before compile(), since the test fills the input through a float pointer, one whole
  // plane after another.
  model->useFloatPlanarInputAndFloatOutputs();
  auto compiled = model->compile(core, "CPU", engine::CpuSettings{});
  auto request = compiled->createInferRequest();

  EXPECT_EQ(request->inputDimensions(), (engine::Dimensions{1, 3, 4, 4}));
  float* input = request->inputData();
  // Channel c, pixel p holds c * 16 + p: the means of the three planes are 7.5, 23.5, 39.5.
  for (int index = 0; index < 3 * 16; ++index) {
    input[index] = static_cast<float>(index);
  }
  request->infer();

  EXPECT_EQ(request->outputDimensions("score"), (engine::Dimensions{1, 1}));
  // 3.75 - 23.5 + 79 = 59.25. The weights differ in size and sign, so swapped channels would
  // change the score.
  const float expected = 0.5f * 7.5f - 23.5f + 2.0f * 39.5f;
  EXPECT_NEAR(request->outputData("score")[0], expected, 1e-4);
}

TEST(OpenVinoEngine, ACompiledNetworkAnswersForItsPortsAfterItsModelIsGone) {
  vyr::test::TemporaryFolder folder;
  const auto files =
      vyr::test::writeScaledMeanNetwork(folder.string(), "scaled-mean", {1, 3, 4, 4}, {1, 2, 3});
  engine::Core core(writePluginDescription(folder.get()));
  auto model = core.readModel(files.description, files.weights);
  model->addOutput("scaled", 0);
  // Batch, height and width all change from {1, 3, 4, 4}, and height differs from width, so a
  // stale or transposed shape shows in the checks below.
  model->reshapeInput("input", {2, 3, 6, 5});
  model->useFloatPlanarInputAndFloatOutputs();
  // Taken as a copy while the model still exists, to compare with what the compiled network
  // reports later.
  const std::vector<std::string> outputs = model->outputNames();
  const auto compiled = model->compile(core, "CPU", engine::CpuSettings{});
  // From here on only the compiled network can answer. The order of the calls is the point of the
  // test.
  model.reset();

  EXPECT_EQ(compiled->inputNames(), std::vector<std::string>{"input"});
  EXPECT_EQ(compiled->outputNames(), outputs);
  EXPECT_EQ(compiled->outputNames(), (std::vector<std::string>{"mean", "scaled"}));
  EXPECT_EQ(compiled->inputDimensions("input"), (engine::Dimensions{2, 3, 6, 5}));
  EXPECT_EQ(compiled->outputDimensions("mean"), (engine::Dimensions{2, 3}));
  EXPECT_EQ(compiled->outputDimensions("scaled"), (engine::Dimensions{2, 3, 6, 5}));
  EXPECT_TRUE(compiled->hasOutput("scaled"));
  // Asking whether an output exists gives false for an input's name, while asking for the
  // dimensions of an unknown port throws.
  EXPECT_FALSE(compiled->hasOutput("input"));
  EXPECT_THROW(compiled->outputDimensions("missing"), engine::EngineError);
  EXPECT_THROW(compiled->inputDimensions("mean"), engine::EngineError);
  // The requests still see the shapes it was compiled for.
  EXPECT_EQ(compiled->createInferRequest()->inputDimensions(), (engine::Dimensions{2, 3, 6, 5}));
}

// Compiles the weighted mean network with `settings`, runs it on planes holding their index and
// gives its score.
float scoreCompiledWith(const engine::Core& core, const vyr::test::IrFiles& files,
                        const engine::CpuSettings& settings) {
  // Reads the model anew on each call, so calls with the same settings have only the core, the
  // network files and the cache folder in common.
  auto model = core.readModel(files.description, files.weights);
  model->useFloatPlanarInputAndFloatOutputs();
  const auto compiled = model->compile(core, "CPU", settings);
  auto request = compiled->createInferRequest();
  float* input = request->inputData();
  // Fills exactly three planes of 4 x 4, so `files` must describe a network of that input size.
  for (int index = 0; index < 3 * 16; ++index) {
    input[index] = static_cast<float>(index);
  }
  request->infer();
  return request->outputData("score")[0];
}

// Lists one level only, in no particular order. The iterator throws when the folder is missing, so
// a compile must have made the cache folder first.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  return files;
}

// A network read from its files owns its weights: the files may be rewritten (a builder writing
// its next network in place) or removed before it is compiled, and it keeps what it read.
TEST(OpenVinoEngine, ANetworkKeepsTheWeightsItReadWhenItsFilesAreRewritten) {
  vyr::test::TemporaryFolder folder;
  const auto files = vyr::test::writeWeightedChannelMeanNetwork(folder.string(), "weighted", 4,
                                                                {0.5f, -1.0f, 2.0f});
  const engine::Core core(writePluginDescription(folder.get()));
  auto model = core.readModel(files.description, files.weights);
  // Same folder and name, other weights: had the model picked these up, the score would be 3 x
  // (7.5 + 23.5 + 39.5) = 211.5 and not 59.25.
  const auto rewritten = vyr::test::writeWeightedChannelMeanNetwork(folder.string(), "weighted",
                                                                    4, {3.0f, 3.0f, 3.0f});
  // If the second network went to another path, the first weights would still be intact and the
  // test would prove nothing.
  ASSERT_EQ(rewritten.weights, files.weights);

  model->useFloatPlanarInputAndFloatOutputs();
  const auto compiled = model->compile(core, "CPU", engine::CpuSettings{});
  auto request = compiled->createInferRequest();
  float* input = request->inputData();
  for (int index = 0; index < 3 * 16; ++index) {
    input[index] = static_cast<float>(index);
  }
  request->infer();
  EXPECT_NEAR(request->outputData("score")[0], 0.5f * 7.5f - 23.5f + 2.0f * 39.5f, 1e-4);
}

TEST(OpenVinoEngineCache, KeepsCompiledNetworksInTheCacheFolderAndRebuildsADamagedEntry) {
  vyr::test::TemporaryFolder folder;
  const auto files = vyr::test::writeWeightedChannelMeanNetwork(folder.string(), "weighted", 4,
                                                                {0.5f, -1.0f, 2.0f});
  const engine::Core core(writePluginDescription(folder.get()));
  const float expected = 0.5f * 7.5f - 23.5f + 2.0f * 39.5f;
  engine::CpuSettings settings;
  settings.cacheFolder = (folder.get() / "cache").string();
  EXPECT_EQ(engine::compileProperties(settings).at("CACHE_DIR"), settings.cacheFolder);

  // The first run starts without a cache folder and leaves the entries that the later runs find.
  EXPECT_NEAR(scoreCompiledWith(core, files, settings), expected, 1e-4);
  const auto entries = filesIn(settings.cacheFolder);
  // With no entries the loops below would damage nothing and the test would pass idly.
  ASSERT_FALSE(entries.empty());
  EXPECT_NEAR(scoreCompiledWith(core, files, settings), expected, 1e-4);

  // Entries cut short or overwritten, as a crash or another program might leave them.
  for (const auto& entry : entries) {
    // An entry may be read-only; opening it for writing would then fail without an exception and
    // leave it undamaged.
    std::filesystem::permissions(entry, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << "not a compiled network";
  }
  EXPECT_NEAR(scoreCompiledWith(core, files, settings), expected, 1e-4);
  // The second kind of damage is an empty entry. The paths are those listed after the first run,
  // and resize_file throws if one no longer exists, so the entries must keep their names when
  // rebuilt.
  for (const auto& entry : entries) {
    std::filesystem::resize_file(entry, 0);
  }
  EXPECT_NEAR(scoreCompiledWith(core, files, settings), expected, 1e-4);
}

TEST(OpenVinoEngineCache, CompilesWithoutTheCacheWhenItsFolderCannotBeMade) {
  vyr::test::TemporaryFolder folder;
  const auto files = vyr::test::writeWeightedChannelMeanNetwork(folder.string(), "weighted", 4,
                                                                {0.5f, -1.0f, 2.0f});
  const engine::Core core(writePluginDescription(folder.get()));
  std::ofstream(folder.get() / "plain file") << "in the way";
  engine::CpuSettings settings;
  // A folder cannot be made below a regular file, whatever rights the user running the test has.
  // The compile must still succeed and give the usual score.
  settings.cacheFolder = (folder.get() / "plain file" / "cache").string();
  EXPECT_NEAR(scoreCompiledWith(core, files, settings), 0.5f * 7.5f - 23.5f + 2.0f * 39.5f, 1e-4);
}

TEST(OpenVinoEngine, ReportsEngineFailuresAsEngineError) {
  vyr::test::TemporaryFolder folder;
  const auto definition = folder.get() / "broken.xml";
  // The element is never closed, so the description is malformed XML. The file does exist, so the
  // error comes from its content and not from a missing path.
  std::ofstream(definition) << "<net>";
  std::ofstream(folder.get() / "broken.bin") << "";
  engine::Core core(writePluginDescription(folder.get()));
  EXPECT_THROW(core.readModel(definition.string(), (folder.get() / "broken.bin").string()),
               engine::EngineError);
}

}  // namespace
