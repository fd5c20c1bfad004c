// The OpenVINO backend through createNeuralNet, on the real CPU plug-in. The program links the
// backend's own units, so that it can ask which plug-in location the shared core was created
// with.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <vyr/algorithms/neural_net_interface/Factory.hpp>

#include "support/BackendNetworks.hpp"
#include "support/PluginFolder.hpp"
#include "support/QualityNetworks.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/ThrownMessage.hpp"
#include "vyr/algorithms/neural_net_interface/IntelNeuralNetWrapper.hpp"

namespace nni = vyr::algorithms::neural_net_interface;
using nni::InputData;
using nni::Shape;
using nni::implementation_wrapper::IntelNeuralNetWrapper;

namespace {

using vyr::test::messageOf;

// Joined to a folder both when a test plants or links the plug-in and when it states the expected
// location, so it must match the file name the backend itself appends to a folder.
const std::string CPU_PLUGIN = "libopenvino_intel_cpu_plugin.so";

// canonical resolves symbolic links and throws if the folder does not exist. The resolved text
// matters, because tests compare it as a string with the core's reported location and search for
// it among the process's mapped files.
std::filesystem::path engineFolder() {
  return std::filesystem::canonical(VYR_ENGINE_LIBRARY_FOLDER);
}

// GoogleTest builds a new fixture for each test, so the network files and the count of description
// files start afresh. Networks a test holds in local variables are gone before these members are
// destroyed.
class IntelNeuralNetWrapperTest : public ::testing::Test {
 protected:
  // With the defaults, the network keeps the outputs and input size of its files and the plug-in
  // comes from the engine's own folder. The returned pointer also holds a claim on the shared
  // core, so tests steer the core's lifetime by keeping or resetting it.
  std::shared_ptr<nni::NeuralNet> create(const vyr::test::IrFiles& files,
                                         const std::vector<std::string>& outputLayers = {},
                                         const Shape& inputShape = Shape(),
                                         const std::string& libsPath = "") {
    return nni::createNeuralNet(nni::InferenceEngine::INTEL, files.description, files.weights,
                                "net", outputLayers, inputShape, libsPath,
                                nni::ThreadConfiguration(1u));
  }

  // The network multiplies each channel by its factor as "scaled" and averages that over the
  // pixels as "mean". Dimensions are batch, channels, height, width, whereas Shape counts batch,
  // width, height, channels: {1, 3, 5, 19} takes images 19 wide and 5 high.
  vyr::test::IrFiles scaledMean(const vyr::test::Dimensions& dimensions,
                                const std::vector<float>& factors,
                                const std::string& name = "scaled") {
    return vyr::test::writeScaledMeanNetwork(networks.string(), name, dimensions, factors);
  }

  // Three different factors make a swapped or repeated channel show in the results.
  vyr::test::IrFiles rgb224() { return scaledMean({1, 3, 224, 224}, {1.0f, 2.0f, 3.0f}); }

  // A folder holding a link to the engine's CPU plug-in, under a name with XML's special marks.
  std::filesystem::path linkedPluginFolder(const std::string& name) {
    const auto folder = networks.get() / name;
    std::filesystem::create_directory(folder);
    // A link rather than a copy: the core must report the path through this folder, not the path
    // of the link's target.
    std::filesystem::create_symlink(engineFolder() / CPU_PLUGIN, folder / CPU_PLUGIN);
    return folder;
  }

  vyr::test::TemporaryFolder networks;
  vyr::test::PluginFolder plugins;
};

// ---- Construction

TEST_F(IntelNeuralNetWrapperTest, KeepsTheFilesInputSizeWithAnEmptyShape) {
  const auto net = create(rgb224());
  EXPECT_EQ(net->getName(), "net");
  EXPECT_EQ(net->getInferenceEngine(), nni::InferenceEngine::INTEL);
  EXPECT_EQ(net->getInputNames(), std::vector<std::string>{"input"});
  EXPECT_EQ(net->getOutputNames(), std::vector<std::string>{"mean"});
  // The file's 1, 3, 224, 224 comes back with the channels last.
  EXPECT_EQ(net->getInputShape(), Shape(1, 224, 224, 3));
  // This backend answers a request for layer names with an exception, not with an empty list.
  EXPECT_THROW(net->getLayerNames(true), std::runtime_error);
}

TEST_F(IntelNeuralNetWrapperTest, ReshapesToTheGivenInputShape) {
  // Width and height differ here, so that exchanging them anywhere on the way would fail a check.
  // The files themselves say one image of 224 by 224.
  const auto net = create(rgb224(), {"scaled"}, Shape(2, 320, 240, 3));
  EXPECT_EQ(net->getInputShape(), Shape(2, 320, 240, 3));
  const auto shapes = net->predictShapes(Shape(2, 320, 240, 3), {"mean", "scaled"}, boost::none);
  EXPECT_EQ(shapes.at("mean"), Shape(2, 1, 1, 3));
  EXPECT_EQ(shapes.at("scaled"), Shape(2, 320, 240, 3));

  // OpenCV takes rows first, so an image 320 wide and 240 high is written 240, 320.
  const cv::Mat first(240, 320, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat second(240, 320, CV_8UC3, cv::Scalar(10, 20, 30));
  const auto outputs = net->forward(std::vector<cv::Mat>{first, second}, {"mean"}, boost::none);
  const auto means = outputs.at("mean")->flatten();
  // Each mean is the pixel value times the channel's factor: 1 * 1, 2 * 2, 3 * 3 for the first
  // image and 10 * 1, 20 * 2, 30 * 3 for the second. Results mixed up between the two items would
  // therefore show.
  const std::vector<std::vector<float>> expected{{1.0f, 4.0f, 9.0f}, {10.0f, 40.0f, 90.0f}};
  ASSERT_EQ(means.size(), 2u);
  for (std::size_t item = 0; item < 2; ++item) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // The tolerance allows for rounding while the engine averages 76800 floats per channel.
      EXPECT_NEAR(means[item][channel], expected[item][channel], 1e-3) << item << " " << channel;
    }
  }
}

TEST_F(IntelNeuralNetWrapperTest, AddsInnerLayersButNoExistingOutputTwice) {
  // "mean" is already an output of the file and "scaled" is an inner layer. Asking for both must
  // add the second without listing the first again.
  const auto net = create(rgb224(), {"mean", "scaled"});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(net->getOutputNames(), (std::vector<std::string>{"mean", "scaled"}));
  EXPECT_EQ(net->predictShapes(Shape(1, 224, 224, 3), {"scaled"}, boost::none).at("scaled"),
            Shape(1, 224, 224, 3));
}

TEST_F(IntelNeuralNetWrapperTest, TakesAVectorInputAsOnePixelOfManyChannels) {
  // Only the shape is checked for 1000 values, since a cv::Mat holds at most 512 channels and
  // could not carry such a pixel.
  EXPECT_EQ(
      create(vyr::test::writeVectorInputNetwork(networks.string(), "long", 1000))->getInputShape(),
      Shape(1, 1, 1, 1000));
  const auto net = create(vyr::test::writeVectorInputNetwork(networks.string(), "short", 8));
  EXPECT_EQ(net->getInputShape(), Shape(1, 1, 1, 8));
  cv::Mat pixel(1, 1, CV_32FC(8));
  for (int channel = 0; channel < 8; ++channel) {
    // Channel c holds c + 0.5, which doubles to 2c + 1: 0.5 gives 1 and 7.5 gives 15. Floats hold
    // these values exactly, so the comparison below needs no tolerance.
    pixel.ptr<float>()[channel] = static_cast<float>(channel) + 0.5f;
  }
  const auto flat = net->forward(pixel, {"doubled"}, boost::none).at("doubled")->flatten();
  EXPECT_EQ(flat, (std::vector<std::vector<float>>{{1, 3, 5, 7, 9, 11, 13, 15}}));
}

TEST_F(IntelNeuralNetWrapperTest, RejectsNetworksWithTwoInputs) {
  const auto files = vyr::test::writeTwoInputNetwork(networks.string(), "two");
  // A network the wrapper itself refuses gives std::invalid_argument with the module's prefix,
  // while failures inside the engine give std::runtime_error behind "IntelNeuralNetWrapper: ".
  EXPECT_EQ(vyr::test::messageOf<std::invalid_argument>([&] { create(files); }),
            "neural_net_interface: intel: bad number of input layers in network. expected 1.");
}

TEST_F(IntelNeuralNetWrapperTest, RejectsMissingFilesWithoutTouchingTheCore) {
  const auto files = rgb224();
  const std::string missing = (networks.get() / "missing").string();
  const struct {
    vyr::test::IrFiles files;
    std::string message;
  } cases[] = {
      {{missing, files.weights},
       "neural_net_interface: intel: definition file not found: " + missing},
      {{files.description, missing},
       "neural_net_interface: intel: parameters file not found: " + missing},
      // The parameters file is not examined when the definition is missing.
      {{missing, missing + ".bin"},
       "neural_net_interface: intel: definition file not found: " + missing},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(vyr::test::messageOf<std::invalid_argument>([&] { create(testCase.files); }),
              testCase.message);
  }
  // A count of zero shows that both file checks come before the core is made.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 0u);
  // Had the failures kept a claim, the core would outlive the first network and no second
  // description file would be written.
  create(files).reset();
  // The reset before this destroyed the only network and with it the core, so this call has to
  // write a second description.
  create(files).reset();
  EXPECT_EQ(plugins.createdDescriptionFiles(), 2u);
}

TEST_F(IntelNeuralNetWrapperTest, ReportsAnUnreadableDefinitionWithItsPrefix) {
  const auto files = rgb224();
  // Opening the stream truncates the existing definition and leaves an unclosed tag. The file
  // still exists, so the check for missing files passes and the failure comes from the engine's
  // reader.
  std::ofstream(files.description) << "<net name=\"broken\"";
  try {
    create(files);
    FAIL();
  } catch (const std::invalid_argument&) {
    FAIL() << "an engine failure is not an argument error";
  } catch (const std::runtime_error& error) {
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The rest of the text is the engine's and is left open.
    EXPECT_EQ(std::string(error.what()).rfind("IntelNeuralNetWrapper: ", 0), 0u) << error.what();
  }
}

// ---- The shared core and its description file

TEST_F(IntelNeuralNetWrapperTest, WritesAnAbsolutePluginLocationForEmptyAndRelativeLibsPaths) {
  const auto files = rgb224();
  // The expected location is compared as text, and joining paths does not tidy them: for "." it
  // keeps the dot, as in folder/./libopenvino_intel_cpu_plugin.so.
  const struct {
    std::string libsPath;
    std::filesystem::path location;
  } cases[] = {
      {"", engineFolder() / CPU_PLUGIN},
      {".", engineFolder() / "." / CPU_PLUGIN},
      {engineFolder().string(), engineFolder() / CPU_PLUGIN},
  };
  for (const auto& testCase : cases) {
    // Each network is the only one, so each makes a core of its own from a new file.
    vyr::test::PluginFolder own;
    // Declared after the folder that counts files, so it is destroyed first. Its end releases the
    // core, and the next turn can use another libs path.
    const auto net = create(files, {}, Shape(), testCase.libsPath);
    ASSERT_EQ(own.createdDescriptionFiles(), 1u) << testCase.libsPath;
    EXPECT_EQ(IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(),
              testCase.location.string());
    // The pixels are left unset because only the number of outputs is checked. The run proves that
    // the plug-in at this location really loads and works.
    EXPECT_EQ(net->forward(cv::Mat(224, 224, CV_8UC3), {"mean"}, boost::none).size(), 1u);
  }
}

// The escaped text itself is pinned with the description file's own tests; had the location
// not been escaped, the engine could not have read the file or would load another library.
TEST_F(IntelNeuralNetWrapperTest, EscapesTheLocationAndLoadsThePluginFromThere) {
  // Quotes, an ampersand and angle brackets all have a meaning in XML, yet are valid in a Linux
  // file name.
  const auto folder = linkedPluginFolder("odd \"name\" & <more>");
  const auto net = create(rgb224(), {}, Shape(), folder.string());
  ASSERT_EQ(plugins.createdDescriptionFiles(), 1u);
  EXPECT_EQ(IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(),
            (folder / CPU_PLUGIN).string());
  // Three values, one mean per channel, show that the network ran with the plug-in reached through
  // this folder.
  EXPECT_EQ(net->forward(cv::Mat(224, 224, CV_8UC3, cv::Scalar(2, 2, 2)), {"mean"}, boost::none)
                .at("mean")
                ->flatten()
                .front()
                .size(),
            3u);
}

TEST_F(IntelNeuralNetWrapperTest, SharesOneCoreWhileNetworksLiveAndMakesAFreshOneAfter) {
  const auto files = rgb224();
  auto first = create(files);
  // With no core alive this path would make construction fail. Here it succeeds, because the core
  // made for the first network is shared and the path is ignored.
  auto second = create(files, {}, Shape(), "/nowhere");
  ASSERT_EQ(plugins.createdDescriptionFiles(), 1u);
  // The location is still the one the first network asked for.
  EXPECT_EQ(IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(),
            (engineFolder() / CPU_PLUGIN).string());
  first.reset();
  // The core stays while the second network lives: its libs path was never used.
  auto third = create(files, {}, Shape(), "/nowhere");
  EXPECT_EQ(plugins.createdDescriptionFiles(), 1u);
  // Both remaining holders must go before a new libs path can take effect.
  second.reset();
  third.reset();

  const auto folder = linkedPluginFolder("linked");
  // With no network left, the path counts again: a second description is written and the new core
  // reports the linked folder.
  const auto fourth = create(files, {}, Shape(), folder.string());
  EXPECT_EQ(plugins.createdDescriptionFiles(), 2u);
  EXPECT_EQ(IntelNeuralNetWrapper::getInferenceEngineCorePluginLocation(),
            (folder / CPU_PLUGIN).string());
}

TEST_F(IntelNeuralNetWrapperTest, LeavesNoDescriptionFileBehind) {
  const auto files = rgb224();
  // It needs a name of its own, as overwriting the definition of the other network would break
  // that one too.
  const auto broken = scaledMean({1, 3, 8, 8}, {1, 1, 1}, "broken");
  std::ofstream(broken.description) << "not a network";
  {
    const auto first = create(files);
    const auto second = create(files);
    // Removed as soon as the core had read it, while the networks still live.
    EXPECT_TRUE(plugins.descriptionFiles().empty());
  }
  EXPECT_THROW(create(broken), std::runtime_error);
  // The networks above have left their scope, so no core is shared and the unusable path is really
  // tried.
  EXPECT_THROW(create(files, {}, Shape(), "/nowhere"), std::runtime_error);
  // One file for the two networks that shared a core, one for the broken definition and one for
  // the unusable path. Failed constructions write a description as well and must also remove it.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 3u);
  EXPECT_TRUE(plugins.descriptionFiles().empty());
}

TEST_F(IntelNeuralNetWrapperTest, FailedConstructionsGiveTheirClaimBack) {
  const auto files = rgb224();
  const auto broken = scaledMean({1, 3, 8, 8}, {1, 1, 1}, "broken");
  std::ofstream(broken.description) << "not a network";

  // Alone: the failure created the core and must not keep it.
  EXPECT_THROW(create(broken), std::runtime_error);
  // Asserted, not just expected, because the later counts build on this one.
  ASSERT_EQ(plugins.createdDescriptionFiles(), 1u);
  create(files).reset();
  // A core kept by the failed construction would have been reused here, and the count would have
  // stayed at 1.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 2u);

  // Beside a live network: the failure must not take the core from it either.
  auto live = create(files);
  ASSERT_EQ(plugins.createdDescriptionFiles(), 3u);
  // Two kinds of failure are tried beside the live network: a definition the engine cannot read
  // and a network the wrapper refuses.
  EXPECT_THROW(create(broken), std::runtime_error);
  EXPECT_THROW(create(vyr::test::writeTwoInputNetwork(networks.string(), "two")),
               std::invalid_argument);
  auto beside = create(files);
  // Still the third core. A failure that gave back more than its own claim would have ended it,
  // and the construction just above would have written a fourth file.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 3u);
  // The older network must still compute, not merely exist.
  EXPECT_EQ(live->forward(cv::Mat(224, 224, CV_8UC3), {"mean"}, boost::none).size(), 1u);
  live.reset();
  beside.reset();
  create(files).reset();
  // The count rises once both holders are gone, which shows that neither failure left a claim
  // behind.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 4u);
}

TEST_F(IntelNeuralNetWrapperTest, NeverLoadsAPluginPlantedInTheWorkingOrTemporaryDirectory) {
  // Working copies of the real plug-in: had the engine taken one, it would show among the
  // process's mapped files under the planted path.
  vyr::test::TemporaryFolder working;
  for (const auto& folder : {working.get(), plugins.get()}) {
    // A copy, not a link: the mapped files are listed by their resolved paths, so a linked plug-in
    // would appear under the engine's folder and go unnoticed.
    std::filesystem::copy_file(engineFolder() / CPU_PLUGIN, folder / CPU_PLUGIN);
    std::filesystem::create_directory(folder / "relative");
    // The second copy lies where the path "relative" would lead if it were resolved against either
    // of these folders.
    std::filesystem::copy_file(engineFolder() / CPU_PLUGIN, folder / "relative" / CPU_PLUGIN);
  }
  const auto previous = std::filesystem::current_path();
  // The working directory belongs to the whole process. Until it is restored, exceptions are
  // caught and turned into text and nothing is asserted, so no failure can leave later tests in
  // this folder.
  std::filesystem::current_path(working.get());
  // The forward is part of the call so that the plug-in has been loaded and used by the time the
  // mapped files are read.
  const std::string empty = messageOf([&] {
    create(rgb224(), {}, Shape(), "")->forward(cv::Mat(224, 224, CV_8UC3), {"mean"}, boost::none);
  });
  // Taken relative to the engine's folder, which has no such subfolder.
  const std::string relative = messageOf([&] { create(rgb224(), {}, Shape(), "relative"); });
  const std::string mapped = vyr::test::PluginFolder::content("/proc/self/maps");
  std::filesystem::current_path(previous);

  EXPECT_EQ(empty, vyr::test::NOTHING_THROWN);
  EXPECT_EQ(relative.rfind("IntelNeuralNetWrapper: ", 0), 0u) << relative;
  // This guards the two checks below, which would pass without proving anything if the list were
  // empty or the plug-in had not been mapped.
  EXPECT_NE(mapped.find((engineFolder() / CPU_PLUGIN).string()), std::string::npos);
  EXPECT_EQ(mapped.find(working.string()), std::string::npos);
  EXPECT_EQ(mapped.find(plugins.get().string()), std::string::npos);
}

// ---- Devices

TEST_F(IntelNeuralNetWrapperTest, LoadsOnTheDeviceChosenBeforeConstruction) {
  const auto files = rgb224();
  // Built while the device is still the CPU, to show further down that later choices leave an
  // existing network alone.
  const auto onCpu = create(files);
  for (const auto device :
       {nni::IntelDevice::GPU, nni::IntelDevice::HETERO_GPU_CPU, nni::IntelDevice::MYRIAD}) {
    // The choice lives outside the networks and is read when one is constructed.
    nni::setIntelDevice(device);
    const std::string message = messageOf([&] { create(files); });
    // On these devices construction must fail with an engine error, not fall back to the CPU.
    EXPECT_EQ(message.rfind("IntelNeuralNetWrapper: ", 0), 0u) << message;
  }
  // A value outside the named devices is refused by the wrapper's own message, which prints the
  // number.
  nni::setIntelDevice(static_cast<nni::IntelDevice>(9));
  EXPECT_EQ(messageOf([&] { create(files); }), "IntelNeuralNetWrapper: unknown IntelDevice: 9");
  // Restores the CPU for whatever runs afterwards. The checks above do not return early when they
  // fail, so this line is still reached.
  nni::setIntelDevice(nni::IntelDevice::CPU);
  EXPECT_EQ(onCpu->forward(cv::Mat(224, 224, CV_8UC3), {"mean"}, boost::none).size(), 1u);
  EXPECT_NO_THROW(create(files));
}

// ---- forward and predictShapes

TEST_F(IntelNeuralNetWrapperTest, RejectsFromLayerBeforeAnythingElse) {
  const auto net = create(rgb224());
  // The image size and the output name are wrong too, so the message shows which check comes
  // first. Moving the fromLayer check behind the others would change it.
  const cv::Mat wrongSize(10, 10, CV_8UC3);
  EXPECT_EQ(messageOf([&] { net->forward(wrongSize, {"nothing"}, std::string("input")); }),
            "neural_net_interface: intel: forward: argument \"fromLayer\" is not implemented");
  // An empty string still counts as a given layer; only boost::none means that there is none.
  EXPECT_EQ(
      messageOf([&] { net->predictShapes(Shape(), {"nothing"}, std::string("")); }),
      "neural_net_interface: intel: predictShapes: argument \"fromLayer\" is not implemented");
  // Asking for no outputs does not bypass the check either.
  EXPECT_THROW(net->forward(wrongSize, {}, std::string("input")), std::invalid_argument);
}

TEST_F(IntelNeuralNetWrapperTest, RejectsDataOfAnotherShapeNamingBothShapes) {
  const auto net = create(rgb224());
  const cv::Mat image(224, 224, CV_8UC3);
  // The number is the product of the four sizes, 1 * 224 * 224 * 3 = 150528, and the line break is
  // part of the message.
  const std::string tail = " does not match input layer shape 1x224x224x3 = 150528\n";
  const std::string head = "neural_net_interface: intel: forward: shape of input data ";
  // The cases differ from the input in image size, number of images and number of channels. Sizes
  // are printed width first, so 480 rows by 640 columns read 640x480, and an empty list of images
  // has the shape 0x0x0x0.
  const struct {
    InputData data;
    std::string message;
  } cases[] = {
      {cv::Mat(480, 640, CV_8UC3), head + "1x640x480x3 = 921600" + tail},
      {std::vector<cv::Mat>{image, image}, head + "2x224x224x3 = 301056" + tail},
      {cv::Mat(224, 224, CV_8UC1), head + "1x224x224x1 = 50176" + tail},
      {std::vector<cv::Mat>{}, head + "0x0x0x0 = 0" + tail},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(vyr::test::messageOf<std::invalid_argument>(
                  [&] { net->forward(testCase.data, {"mean"}, boost::none); }),
              testCase.message);
  }
}

TEST_F(IntelNeuralNetWrapperTest, WritesEachPixelChannelToItsOwnPlane) {
  const auto net = create(rgb224(), {"scaled"});
  cv::Mat image(224, 224, CV_8UC3, cv::Scalar(0, 0, 0));
  // Row 0, column 1, which is index 1 within a plane. The other marked pixel, at row 5, column 0,
  // has index 5 * 224 = 1120. The rest stays zero, so a misplaced value is easy to see.
  image.at<cv::Vec3b>(0, 1) = cv::Vec3b(10, 20, 30);
  image.at<cv::Vec3b>(5, 0) = cv::Vec3b(1, 2, 3);
  const auto outputs = net->forward(image, {"scaled"}, boost::none);
  const auto& planes = outputs.at("scaled")->getElement(0);
  ASSERT_EQ(planes.size(), 3u);
  const auto flat = outputs.at("scaled")->flatten().front();
  const std::size_t area = 224 * 224;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const float factor = static_cast<float>(channel + 1);
    EXPECT_EQ(planes[channel].type(), CV_32F);
    EXPECT_TRUE(planes[channel].isContinuous());
    EXPECT_EQ(planes[channel].size(), cv::Size(224, 224));
    // The flat result holds the planes one after another. For the third channel this is index 2 *
    // 50176 + 1 = 100353, and the value is 30 * 3 = 90.
    EXPECT_FLOAT_EQ(flat[channel * area + 1], factor * 10.0f * factor);
    EXPECT_FLOAT_EQ(flat[channel * area + 5 * 224], factor * factor);
    // Row 1, column 0 is where the first marked pixel would land if rows and columns were
    // exchanged.
    EXPECT_FLOAT_EQ(flat[channel * area + 224], 0.0f);
    EXPECT_FLOAT_EQ(flat[channel * area], 0.0f);
  }
}

TEST_F(IntelNeuralNetWrapperTest, FillsFromAnyImageLayoutAndDepth) {
  // 19 columns: one block of sixteen pixels and a remainder; the views are not continuous.
  cv::Mat bytes(9, 30, CV_8UC3);
  // The upper bound is excluded, so the bytes range over 0 to 255 and the 16-bit values below over
  // 0 to 65535.
  cv::randu(bytes, 0, 256);
  cv::Mat floats(9, 30, CV_32FC3);
  cv::randu(floats, -1000.0, 1000.0);
  cv::Mat shorts(9, 30, CV_16UC3);
  cv::randu(shorts, 0, 65536);
  // Factors of one make "scaled" equal to its input, so the output shows directly how the image
  // was copied in.
  const auto net = create(scaledMean({1, 3, 5, 19}, {1.0f, 1.0f, 1.0f}), {"scaled"});
  for (const cv::Mat& whole : {bytes, floats, shorts}) {
    // Columns 7 to 25 and rows 2 to 6 of an image 30 columns wide. Each row of the view is
    // followed by pixels outside it, which a copy ignoring the row step would pick up.
    const cv::Mat view = whole(cv::Rect(7, 2, 19, 5));
    ASSERT_FALSE(view.isContinuous());
    const auto outputs = net->forward(view, {"scaled"}, boost::none);
    const auto& planes = outputs.at("scaled")->getElement(0);
    ASSERT_EQ(planes.size(), 3u);
    std::vector<cv::Mat> expected;
    cv::Mat converted;
    // OpenCV's own conversion and split serve as the reference for the wrapper's filling.
    view.convertTo(converted, CV_32F);
    cv::split(converted, expected);
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // The largest difference must be exactly zero, which is possible because floats represent
      // every 8-bit and 16-bit integer exactly.
      EXPECT_EQ(cv::norm(planes[channel], expected[channel], cv::NORM_INF), 0.0) << channel;
    }
  }
}

TEST_F(IntelNeuralNetWrapperTest, CopiesEveryItemAndPlaneOfAFourDimensionalOutput) {
  const auto net = create(scaledMean({2, 5, 7, 7}, {1, 1, 1, 1, 1}), {"scaled"});
  // Image b, channel c, row y, column x holds (b * 5 + c) * 49 + y * 7 + x.
  std::vector<cv::Mat> images;
  for (int item = 0; item < 2; ++item) {
    cv::Mat image(7, 7, CV_32FC(5));
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 7; ++x) {
        for (int channel = 0; channel < 5; ++channel) {
          // Channels are interleaved, so pixel x starts at x * 5 in its row. The numbers run from
          // 0 to (1 * 5 + 4) * 49 + 48 = 489 without a repeat, so a value copied from the wrong
          // place is noticed.
          image.ptr<float>(y)[x * 5 + channel] =
              static_cast<float>((item * 5 + channel) * 49 + y * 7 + x);
        }
      }
    }
    images.push_back(image);
  }
  const auto outputs = net->forward(images, {"scaled", "mean"}, boost::none);
  const auto& scaled = *outputs.at("scaled");
  ASSERT_EQ(scaled.getBatchSize(), 2u);
  EXPECT_EQ(scaled.getShape(), Shape(2, 7, 7, 5));
  for (std::size_t item = 0; item < 2; ++item) {
    ASSERT_EQ(scaled.getElement(item).size(), 5u);
    for (std::size_t channel = 0; channel < 5; ++channel) {
      const cv::Mat& plane = scaled.getElement(item)[channel];
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
          EXPECT_EQ(plane.at<float>(y, x),
                    static_cast<float>((item * 5 + channel) * 49 + y * 7 + x));
        }
      }
    }
  }
  const auto means = outputs.at("mean")->flatten();
  ASSERT_EQ(means.size(), 2u);
  for (std::size_t item = 0; item < 2; ++item) {
    ASSERT_EQ(means[item].size(), 5u);
    for (std::size_t channel = 0; channel < 5; ++channel) {
      // Within a plane, y * 7 + x runs from 0 to 48 and averages 24. Item 1, channel 2 therefore
      // has the mean 7 * 49 + 24 = 367.
      EXPECT_NEAR(means[item][channel], static_cast<float>((item * 5 + channel) * 49 + 24), 1e-3);
    }
  }
}

TEST_F(IntelNeuralNetWrapperTest, GivesAOneByOneOutputAsOneValue) {
  const auto files = vyr::test::writeWeightedChannelMeanNetwork(networks.string(), "score", 4,
                                                                {0.5f, -1.0f, 2.0f});
  const auto net = create(files);
  cv::Mat image(4, 4, CV_8UC3, cv::Scalar(8, 2, 1));
  // One pixel in the last corner differs, so the result depends on the whole image being read:
  // without it the score would be 4, with it 88 / 16 = 5.5.
  image.at<cv::Vec3b>(3, 3) = cv::Vec3b(24, 18, 17);
  // Per pixel 0.5 * 8 - 2 + 2 = 4, but 12 - 18 + 34 = 28 at one of 16: mean (15 * 4 + 28) / 16.
  const auto outputs = net->forward(image, {"score"}, boost::none);
  const auto flat = outputs.at("score")->flatten();
  ASSERT_EQ(flat.size(), 1u);
  ASSERT_EQ(flat.front().size(), 1u);
  EXPECT_NEAR(flat.front().front(), 5.5f, 1e-5);
  // The single value still comes as an image plane, of one row and one column.
  EXPECT_EQ(outputs.at("score")->getElement(0).front().size(), cv::Size(1, 1));
}

TEST_F(IntelNeuralNetWrapperTest, ReturnsExactlyTheRequestedOutputs) {
  const auto net = create(rgb224(), {"scaled"});
  const cv::Mat image(224, 224, CV_8UC3, cv::Scalar(1, 1, 1));
  // The file's own output is not added when nothing is requested.
  EXPECT_TRUE(net->forward(image, {}, boost::none).empty());
  // Results are keyed by name, so a repeated name gives one entry and no error.
  const auto twice = net->forward(image, {"mean", "mean"}, boost::none);
  EXPECT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice.count("mean"), 1u);
  // One unknown name fails the whole call, even beside a valid one.
  EXPECT_EQ(messageOf([&] {
              net->forward(image, {"mean", "missing"}, boost::none);
            }),
            "neural_net_interface: intel: forward: output layer not found: 'missing'");
  // The input layer exists in the network but does not count as an output.
  EXPECT_THROW(net->forward(image, {"input"}, boost::none), std::invalid_argument);
}

// Forwards one after another reuse the engine's requests: each result is its own input's, also
// after a forward that failed.
TEST_F(IntelNeuralNetWrapperTest, EachForwardComputesItsOwnInputOnly) {
  const auto net = create(rgb224());
  // The first channel has the factor 1, so its mean is about the value the image is filled with.
  const auto meanOf = [&](double value) {
    const cv::Mat image(224, 224, CV_8UC3, cv::Scalar::all(value));
    return net->forward(image, {"mean"}, boost::none).at("mean")->flatten().front()[0];
  };
  const float first = meanOf(2);
  const float second = meanOf(5);
  // Without this difference the comparisons at the end could not tell a stale result from a new
  // one.
  EXPECT_NE(first, second);
  EXPECT_THROW(
      net->forward(cv::Mat(224, 224, CV_8UC3, cv::Scalar::all(9)), {"missing"}, boost::none),
      std::invalid_argument);
  // Compared exactly, with no tolerance: the same input on the same network must repeat its result
  // to the last bit, whatever ran in between.
  EXPECT_EQ(meanOf(2), first);
  EXPECT_EQ(meanOf(5), second);
}

TEST_F(IntelNeuralNetWrapperTest, TensorsOutliveTheirNetwork) {
  auto net = create(rgb224());
  const auto outputs =
      net->forward(cv::Mat(224, 224, CV_8UC3, cv::Scalar(3, 3, 3)), {"mean"}, boost::none);
  // This drops the only network and its claim on the core, so the tensors must keep their values
  // alive by themselves.
  net.reset();
  // The third channel is 3 times its factor 3.
  EXPECT_NEAR(outputs.at("mean")->flatten().front()[2], 9.0f, 1e-4);
}

TEST_F(IntelNeuralNetWrapperTest, RejectsOutputsOfThreeDimensions) {
  // Construction succeeds with such an output; the dimension is refused only once the output is
  // used.
  const auto net = create(vyr::test::writeThreeDimensionalOutputNetwork(networks.string(), "flat"));
  const std::string message = "neural_net_interface: intel: unexpected intel tensor dimension: 3";
  try {
    net->forward(cv::Mat(4, 4, CV_8UC3), {"flat"}, boost::none);
    ADD_FAILURE();
  } catch (const std::invalid_argument&) {
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    // An error raised during forward carries the class prefix, while the same error from
    // predictShapes below comes without it. Both are runtime errors, not argument errors.
    EXPECT_EQ(error.what(), "IntelNeuralNetWrapper: " + message);
  }
  try {
    net->predictShapes(Shape(1, 4, 4, 3), {"flat"}, boost::none);
    ADD_FAILURE();
  } catch (const std::invalid_argument&) {
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), message);
  }
}

TEST_F(IntelNeuralNetWrapperTest, PredictsShapesOnlyForTheLoadedInputShape) {
  const auto net = create(rgb224(), {"scaled"});
  const auto shapes = net->predictShapes(Shape(1, 224, 224, 3), {"mean", "mean"}, boost::none);
  EXPECT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes.at("mean"), Shape(1, 1, 1, 3));
  // One pixel more in width is refused: a loaded network does not reshape itself to answer.
  // Predicting for another size goes through predictNeuralNetShapes, tested next.
  EXPECT_EQ(messageOf([&] { net->predictShapes(Shape(1, 225, 224, 3), {"mean"}, boost::none); }),
            "neural_net_interface: intel: predictShapes: shape of input data does not match input "
            "layer shape");
  EXPECT_EQ(messageOf([&] { net->predictShapes(Shape(1, 224, 224, 3), {"missing"}, boost::none); }),
            "neural_net_interface: intel: predictShapes: output layer not found: 'missing'");
}

// The shapes come from the files reshaped to the input asked for, which need not be the files'
// own, and the call holds the engine's core only while it runs.
TEST_F(IntelNeuralNetWrapperTest, PredictsShapesFromTheFilesForAnotherInputWithoutKeepingTheCore) {
  const auto files = rgb224();
  // Needs no network object, only the two files. The empty last argument is the libs path, which
  // stands for the engine's own folder.
  const auto predict = [&](const vyr::test::IrFiles& network,
                           const std::vector<std::string>& layers, const Shape& input) {
    return nni::predictNeuralNetShapes(nni::InferenceEngine::INTEL, network.description,
                                       network.weights, layers, input, "");
  };
  const auto shapes = predict(files, {"mean", "scaled"}, Shape(2, 100, 50, 3));
  EXPECT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes.at("mean"), Shape(2, 1, 1, 3));
  EXPECT_EQ(shapes.at("scaled"), Shape(2, 100, 50, 3));
  // An empty shape keeps the files' input size, and so its batch of one.
  EXPECT_EQ(predict(files, {"mean"}, Shape()).at("mean"), Shape(1, 1, 1, 3));
  // One description for each of the two calls so far: the second could not reuse a core, because
  // the first had already released it.
  EXPECT_EQ(plugins.createdDescriptionFiles(), 2u);

  // What the engine cannot do is its own error, behind the wrapper's prefix.
  const auto fixed = vyr::test::writeFixedInputNetwork(networks.string(), "fixed", 64, 48);
  EXPECT_EQ(predict(fixed, {"score"}, Shape(64, 48, 3)).at("score"), Shape(1, 1, 1, 1));
  // An unknown layer is the engine's runtime error here, while forward on a loaded network reports
  // it as an argument error. The second call exchanges width and height on a network whose input
  // is fixed at 64 by 48.
  const std::function<void()> impossible[] = {
      [&] { predict(files, {"missing"}, Shape(1, 224, 224, 3)); },
      [&] { predict(fixed, {"score"}, Shape(48, 64, 3)); },
  };
  for (const auto& call : impossible) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& error) {
      ADD_FAILURE() << error.what();
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()).rfind("IntelNeuralNetWrapper: ", 0), 0u) << error.what();
    }
  }
  EXPECT_EQ(messageOf([&] {
              predict({"/missing.xml", files.weights}, {"mean"}, Shape());
            }),
            "neural_net_interface: intel: definition file not found: /missing.xml");
  // With no network alive and no prediction running, asking for the core with false throws, so
  // none of the calls above has left one behind.
  EXPECT_THROW(IntelNeuralNetWrapper::getInferenceEngineCore(false, ""), std::runtime_error);
}

// ---- createNeuralNet for the other engines

TEST(CreateNeuralNet, ReportsTheEnginesThisBuildLacksBeforeLookingAtFiles) {
  // The numbers are cast to the engine type, so the table can also hold values that name no
  // engine. Files that do not exist are passed on purpose: had they been examined first, the error
  // would be about them.
  const struct {
    std::uint32_t engine;
    const char* message;
  } cases[] = {
      {0, "neural_net_interface: vyr neural net not available (check build config)"},
      {2, "neural_net_interface: CoreML neural net not available (check build config)"},
      {3, "neural_net_interface: given inference engine not implemented"},
      {77, "neural_net_interface: given inference engine not implemented"},
  };
  for (const auto& testCase : cases) {
    const auto engine = static_cast<nni::InferenceEngine>(testCase.engine);
    // Creating a network and predicting shapes must refuse an engine in the same words.
    const std::function<void()> calls[] = {
        [&] {
          nni::createNeuralNet(engine, "/missing.xml", "/missing.bin", "net", {}, Shape(), "",
                               nni::ThreadConfiguration());
        },
        [&] {
          nni::predictNeuralNetShapes(engine, "/missing.xml", "/missing.bin", {}, Shape(), "");
        },
    };
    for (const auto& call : calls) {
      try {
        call();
        ADD_FAILURE() << testCase.engine;
      } catch (const std::invalid_argument&) {
        ADD_FAILURE() << testCase.engine;
      } catch (const std::runtime_error& error) {
        // Compares the characters; a plain equality check on two C strings would compare their
        // addresses.
        EXPECT_STREQ(error.what(), testCase.message);
      }
    }
  }
}

TEST(CreateNeuralNet, CoreMLDeviceRestrictionIsNeverAvailable) {
  // The outcome must not depend on the value, so several are cast and tried, and each has to give
  // the same message.
  for (const std::uint32_t value : {0u, 1u, 2u, 100u}) {
    try {
      nni::setCoreMLDeviceRestriction(static_cast<nni::CoreMLDeviceRestriction>(value));
      ADD_FAILURE() << value;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(
          error.what(),
          "neural_net_interface: CoreML inference engine not available (check build config)");
    }
  }
}

}  // namespace
