// The backend's internals, linked from its own units: the load configuration and what the
// engine makes of it, the claim count and the description file.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/BackendNetworks.hpp"
#include "support/PluginFolder.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/ThrownMessage.hpp"
#include "vyr/algorithms/neural_net_interface/IntelNeuralNetWrapper.hpp"
#include "vyr/algorithms/neural_net_interface/PluginDescriptionFile.hpp"

namespace nni = vyr::algorithms::neural_net_interface;
namespace wrapper = nni::implementation_wrapper;
using Configuration = std::map<std::string, std::string>;

namespace {

TEST(LoadConfiguration, TranslatesTheThreadConfigurationForTheCpuOnly) {
  using nni::IntelDevice;
  using nni::IntelThreadConfigurationType;
  // STREAMS 4 becomes four streams and a thread count of 1, THREADS 4 the reverse, and the flag
  // becomes YES or NO. A type outside the enumeration and the devices other than the CPU give an
  // empty map, which leaves the engine's settings alone.
  const struct {
    IntelDevice device;
    nni::ThreadConfiguration threads;
    Configuration expected;
  } cases[] = {
      {IntelDevice::CPU,
       {IntelThreadConfigurationType::STREAMS, 4, false},
       {{"CPU_THREADS_NUM", "1"}, {"CPU_THROUGHPUT_STREAMS", "4"}, {"CPU_BIND_THREAD", "NO"}}},
      {IntelDevice::CPU,
       {IntelThreadConfigurationType::THREADS, 4, true},
       {{"CPU_THREADS_NUM", "4"}, {"CPU_THROUGHPUT_STREAMS", "1"}, {"CPU_BIND_THREAD", "YES"}}},
      {IntelDevice::CPU,
       {IntelThreadConfigurationType::STREAMS, 12, true},
       {{"CPU_THREADS_NUM", "1"}, {"CPU_THROUGHPUT_STREAMS", "12"}, {"CPU_BIND_THREAD", "YES"}}},
      {IntelDevice::CPU, {static_cast<IntelThreadConfigurationType>(5), 4, true}, {}},
      {IntelDevice::GPU, {IntelThreadConfigurationType::STREAMS, 4, false}, {}},
      {IntelDevice::HETERO_GPU_CPU, {IntelThreadConfigurationType::THREADS, 4, true}, {}},
      {IntelDevice::MYRIAD, {IntelThreadConfigurationType::THREADS, 4, true}, {}},
  };
  for (const auto& testCase : cases) {
    // Whole maps are compared, so an additional key fails as well as a wrong value.
    EXPECT_EQ(wrapper::loadConfiguration(testCase.device, testCase.threads), testCase.expected);
  }
}

// A small network and an engine core of the test's own, to compile it with chosen settings.
class CompiledSettings : public ::testing::Test {
 protected:
  // The initialisers build on one another: the network files are written into the temporary
  // folder, the description names the plug-in in the engine's own library folder, and the core is
  // created from the description's path.
  CompiledSettings()
      : files(vyr::test::writeScaledMeanNetwork(folder.string(), "net", {1, 3, 8, 8}, {1, 1, 1})),
        description(wrapper::cpuPluginLocation("", wrapper::engine::engineLibraryFolder())),
        core(description.path()) {}

  // Members are initialised in the order of declaration, whatever the constructor's list says. The
  // two folders have to come first, the files and the description after them and the core last;
  // moving one up would use a member that does not exist yet.
  vyr::test::TemporaryFolder folder;
  vyr::test::PluginFolder plugins;
  const vyr::test::IrFiles files;
  const wrapper::PluginDescriptionFile description;
  const wrapper::engine::Core core;
};

TEST_F(CompiledSettings, LoadConfigurationIsWhatTheCompiledNetworkTakes) {
  using nni::IntelThreadConfigurationType;
  // The engine gives no more streams or threads than the process has cores, and the smallest
  // machine this runs on has two.
  const struct {
    nni::ThreadConfiguration threads;
    std::uint32_t streams;
    // The total over the streams: STREAMS 2 asks for one thread per stream and is reported as 2,
    // while THREADS 2 is one stream with 2 threads.
    std::int32_t threadCount;
    bool pinned;
  } cases[] = {
      {{IntelThreadConfigurationType::STREAMS, 2, false}, 2, 2, false},
      {{IntelThreadConfigurationType::STREAMS, 1, true}, 1, 1, true},
      {{IntelThreadConfigurationType::THREADS, 2, true}, 1, 2, true},
      {{IntelThreadConfigurationType::THREADS, 1, false}, 1, 1, false},
  };
  for (const auto& testCase : cases) {
    // Read again for each case, so that the input and output changes made below start from the
    // files and not from an already prepared model.
    auto model = core.readModel(files.description, files.weights);
    model->useFloatPlanarInputAndFloatOutputs();
    const auto compiled =
        model->compile(core, "CPU",
                       wrapper::cpuSettings(nni::IntelDevice::CPU, testCase.threads,
                                            nni::InferencePrecision::F32));
    // The compiled network is asked, not the settings passed in, so an option the engine dropped
    // or renamed shows up here.
    EXPECT_EQ(compiled->numberOfStreams(), testCase.streams);
    EXPECT_EQ(compiled->numberOfThreads(), testCase.threadCount);
    EXPECT_EQ(compiled->cpuPinning(), testCase.pinned);
  }
}

// The CPU plug-in computes in bfloat16 by default on CPUs that have it, which moves the scores;
// what the compiled network reports is checked, so that losing the pin fails on every machine.
// Whether a request for bfloat16 gets it depends on the CPU kind (native units, the engine's
// emulation on AVX-512 without them, float32 on AVX2 alone), and the engine's list of device
// capabilities does not say which: the compilation's own report is the evidence, and a network
// built with that request must report the same.
TEST_F(CompiledSettings, PinFloat32AccuracyAndDenormalsUnlessAReducedPrecisionIsAsked) {
  namespace engine = wrapper::engine;
  const struct {
    nni::InferencePrecision asked;
    // None: whatever the engine compiles the request to on this CPU kind.
    std::optional<nni::InferencePrecision> computed;
    bool accurate;
    Configuration pinned;  // what is asked of the engine, the same on every machine
  } cases[] = {
      {nni::InferencePrecision::F32,
       nni::InferencePrecision::F32,
       true,
       {{"CPU_DENORMALS_OPTIMIZATION", "NO"},
        {"EXECUTION_MODE_HINT", "ACCURACY"},
        {"INFERENCE_PRECISION_HINT", "f32"}}},
      {nni::InferencePrecision::BF16,
       std::nullopt,
       false,
       {{"CPU_DENORMALS_OPTIMIZATION", "NO"},
        {"EXECUTION_MODE_HINT", "PERFORMANCE"},
        {"INFERENCE_PRECISION_HINT", "bf16"}}},
  };
  for (const auto& testCase : cases) {
    const auto unloaded = static_cast<nni::IntelThreadConfigurationType>(5);
    EXPECT_EQ(engine::compileProperties(wrapper::cpuSettings(nni::IntelDevice::CPU,
                                                             {unloaded, 2, false}, testCase.asked)),
              testCase.pinned);
    auto computed = testCase.computed;
    for (const auto& threads :
         {nni::ThreadConfiguration(2), nni::ThreadConfiguration(unloaded, 2, false)}) {
      auto model = core.readModel(files.description, files.weights);
      model->useFloatPlanarInputAndFloatOutputs();
      const auto settings = wrapper::cpuSettings(nni::IntelDevice::CPU, threads, testCase.asked);
      const auto compiled = model->compile(core, "CPU", settings);
      // The thread configuration has no say in the precision.
      EXPECT_EQ(compiled->inferencePrecision(), computed.value_or(compiled->inferencePrecision()));
      computed = compiled->inferencePrecision();
      EXPECT_EQ(compiled->favoursAccuracy(), testCase.accurate);
      EXPECT_TRUE(compiled->keepsDenormals());
    }
    // A network constructed with a precision computes in what the same request compiles to.
    const wrapper::IntelNeuralNetWrapper network("", files.description, files.weights, "net", {},
                                                 nni::Shape(), nni::ThreadConfiguration(1),
                                                 testCase.asked);
    EXPECT_EQ(network.getInferencePrecision(), computed);
  }
  // Other devices keep the engine's own defaults.
  EXPECT_FALSE(wrapper::cpuSettings(nni::IntelDevice::GPU, nni::ThreadConfiguration(2),
                                    nni::InferencePrecision::F32));
}

TEST(InstanceCounter, RaisingFromZeroCreatesNoCore) {
  // Returns the count after the change. The counter is shared by the whole process, so the claim
  // has to be given back at the end, or the next test would not start from 0.
  EXPECT_EQ(wrapper::IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(true), 1);
  // With false as the first argument a missing core is not created, so the call throws although a
  // claim is held.
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>(
                [&] { wrapper::IntelNeuralNetWrapper::getInferenceEngineCore(false, ""); }),
            "IntelNeuralNetWrapper::getInferenceEngineCore: no instance");
  // Back to 0 without a core: nothing to release, nothing thrown.
  EXPECT_EQ(wrapper::IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(false), 0);
}

TEST(InstanceCounter, ReleasesTheCoreWhenTheLastClaimGoes) {
  vyr::test::PluginFolder plugins;
  EXPECT_EQ(wrapper::IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(true), 1);
  EXPECT_EQ(wrapper::IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(true), 2);
  // The first argument allows creation; the claims above do not create a core by themselves.
  const auto core = wrapper::IntelNeuralNetWrapper::getInferenceEngineCore(true, "");
  // Once a core exists the path is not used: another location still gives the same core.
  EXPECT_EQ(wrapper::IntelNeuralNetWrapper::getInferenceEngineCore(false, "/elsewhere"), core);
  EXPECT_EQ(wrapper::IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(false), 1);
  // One claim is left, so the core has to be there still.
  EXPECT_TRUE(wrapper::IntelNeuralNetWrapper::getInferenceEngineCore(false, ""));
  EXPECT_EQ(wrapper::IntelNeuralNetWrapper::incrementOrDecrementInstanceCounter(false), 0);
  // The shared core is gone at count 0, even though this test's own variable is still in scope.
  EXPECT_THROW(wrapper::IntelNeuralNetWrapper::getInferenceEngineCore(false, ""),
               std::runtime_error);
  EXPECT_EQ(plugins.createdDescriptionFiles(), 1u);
}

TEST(CpuPluginLocation, IsAbsoluteForEveryLibsPath) {
  // A relative path is appended to the engine's folder as it stands, with "./" and "../" left in,
  // and an absolute one replaces the folder. A trailing slash does not lead to a double one.
  const struct {
    const char* libsPath;
    const char* expected;
  } cases[] = {
      {"", "/engine/libs/libopenvino_intel_cpu_plugin.so"},
      {"shared-libs", "/engine/libs/shared-libs/libopenvino_intel_cpu_plugin.so"},
      {"./shared-libs", "/engine/libs/./shared-libs/libopenvino_intel_cpu_plugin.so"},
      {"../up", "/engine/libs/../up/libopenvino_intel_cpu_plugin.so"},
      {"/opt/plugins", "/opt/plugins/libopenvino_intel_cpu_plugin.so"},
      {"/opt/plugins/", "/opt/plugins/libopenvino_intel_cpu_plugin.so"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(wrapper::cpuPluginLocation(testCase.libsPath, "/engine/libs"), testCase.expected);
  }
}

TEST(PluginDescriptionFile, IsANewPrivateFileWithTheEscapedLocationWhileItLives) {
  vyr::test::PluginFolder plugins;
  // Whatever lies in the folder already is left alone.
  std::ofstream(plugins.get() / "vyr_plugins.xml") << "kept";
  // The link's target does not exist. Writing through the link would create it, which the check
  // near the end would notice.
  std::filesystem::create_symlink(plugins.get() / "target",
                                  plugins.get() / "vyr_pluginsLINK00.xml");
  std::string first;
  std::string second;
  {
    // Holds the five characters XML reserves: both quotes, the ampersand and the angle brackets.
    // Unescaped, they could end the attribute early or make the file invalid.
    const wrapper::PluginDescriptionFile odd("/a \"b\" & <c> 'd'/lib.so");
    const wrapper::PluginDescriptionFile plain("/plain/lib.so");
    first = odd.path();
    second = plain.path();
    // Two descriptions can live at once, so their names have to differ or one would overwrite the
    // other.
    EXPECT_NE(first, second);
    for (const auto& file : {first, second}) {
      const std::filesystem::path path(file);
      EXPECT_EQ(path.parent_path(), plugins.get());
      // A reverse search limited to position 0 matches just at the start, so this tests for the
      // prefix.
      EXPECT_EQ(path.filename().string().rfind("vyr_plugins", 0), 0u);
      EXPECT_EQ(path.extension(), ".xml");
      struct stat status {};
      // Unlike stat, lstat does not follow a link, so the next check can tell a real file from a
      // link to one.
      ASSERT_EQ(::lstat(file.c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode));
      // Masks the rights of group and others: a mode of 0600 gives 0, whereas 0644 would give 044
      // and fail.
      EXPECT_EQ(status.st_mode & 0077, 0u);
    }
    EXPECT_EQ(vyr::test::PluginFolder::content(first),
              vyr::test::PluginFolder::expectedContent(
                  "/a &quot;b&quot; &amp; &lt;c&gt; &apos;d&apos;/lib.so"));
    EXPECT_EQ(vyr::test::PluginFolder::content(second),
              vyr::test::PluginFolder::expectedContent("/plain/lib.so"));
    // The two entries placed beforehand and the two new files; the dangling link is counted too.
    EXPECT_EQ(plugins.descriptionFiles().size(), 4u);
  }
  // Gone with their objects; what was there before stays.
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  // Both names begin like the created files, so a clean-up that went by name pattern would have
  // removed them.
  EXPECT_EQ(vyr::test::PluginFolder::content(plugins.get() / "vyr_plugins.xml"), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(plugins.get() / "vyr_pluginsLINK00.xml"));
  EXPECT_FALSE(std::filesystem::exists(plugins.get() / "target"));
  EXPECT_EQ(plugins.descriptionFiles().size(), 2u);
}

// The core's description file is removed as soon as the core exists, so the engine must never
// read it again, not even when it loads the plug-in at the first compilation: pinned here so
// that an engine that did would fail this test rather than the hosts.
TEST(PluginDescriptionFile, IsReadOnlyWhileTheCoreIsCreated) {
  vyr::test::TemporaryFolder folder;
  vyr::test::PluginFolder plugins;
  const auto files =
      vyr::test::writeScaledMeanNetwork(folder.string(), "net", {1, 3, 8, 8}, {1, 1, 1});
  namespace engine = wrapper::engine;
  // An optional lets the description be destroyed before the core that was made from it, which a
  // plain local could not do as it is declared first. Building in place avoids a copy or move of
  // an object that owns a file.
  std::optional<wrapper::PluginDescriptionFile> description(
      std::in_place, wrapper::cpuPluginLocation("", engine::engineLibraryFolder()));
  const engine::Core core(description->path());
  description.reset();
  // Fatal, because with the file still there the rest would pass without proving anything.
  ASSERT_TRUE(plugins.descriptionFiles().empty());
  auto model = core.readModel(files.description, files.weights);
  model->useFloatPlanarInputAndFloatOutputs();
  const auto compiled =
      model->compile(core, "CPU",
                     wrapper::cpuSettings(nni::IntelDevice::CPU, nni::ThreadConfiguration(1),
                                          nni::InferencePrecision::F32));
  auto request = compiled->createInferRequest();
  // Three planes of 8 by 8 floats, 192 values. With factors of 1 the mean of a constant 2 is
  // exactly 2, so the result can be compared without a tolerance.
  std::fill_n(request->inputData(), 3 * 8 * 8, 2.0f);
  request->infer();
  EXPECT_EQ(request->outputData("mean")[0], 2.0f);
}

TEST(InstanceCounter, LeavesNoDescriptionFileOnceTheCoreExists) {
  vyr::test::TemporaryFolder folder;
  vyr::test::PluginFolder plugins;
  const auto files =
      vyr::test::writeScaledMeanNetwork(folder.string(), "net", {1, 3, 8, 8}, {1, 1, 1});
  {
    // The inner block ends the network's life, and with it the last claim on the core, before the
    // final checks.
    const wrapper::IntelNeuralNetWrapper network("", files.description, files.weights, "net", {},
                                                 nni::Shape(), nni::ThreadConfiguration(1));
    // This counts the files made since the folder was set up and the next line those present now,
    // so together they show that one was written and removed again.
    EXPECT_EQ(plugins.createdDescriptionFiles(), 1u);
    EXPECT_TRUE(plugins.descriptionFiles().empty());
    // The location is still known after the file is gone, so it does not have to be read back from
    // it.
    EXPECT_EQ(wrapper::IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(),
              wrapper::cpuPluginLocation("", wrapper::engine::engineLibraryFolder()));
  }
  EXPECT_TRUE(plugins.descriptionFiles().empty());
  // Shows that the location is dropped with the core, so a later core cannot be taken for one from
  // the earlier place.
  EXPECT_THROW(wrapper::IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(),
               std::runtime_error);
}

TEST(PluginDescriptionFile, ReportsAFolderItCannotWriteTo) {
  vyr::test::PluginFolder plugins;
  ::setenv("TMPDIR", (plugins.get() / "missing").c_str(), 1);
  // The temporary folder now names a directory that was not created, so the file cannot be opened.
  // The constructor has to throw, as an object without its file would hand the engine a path to
  // nothing.
  EXPECT_THROW(wrapper::PluginDescriptionFile("/plain/lib.so"), std::runtime_error);
}

}  // namespace
