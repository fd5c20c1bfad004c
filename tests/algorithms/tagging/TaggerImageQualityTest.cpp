/*
 * Exercises the image quality tagger as a host would, through registration, configuration, loading
 * and annotation, including the messages for steps that are missing or out of order. A tagger
 * needs its network factory first, then its parameters, then its resources, and then it can
 * annotate. The window tests feed gradient images to test networks and compare the score with the
 * scaled blue mean of the expected window, so a score reveals both the window that was cut and the
 * network that ran.
 */
#include <vyr/algorithms/tagging/TaggerImageQuality.hpp>

#include <cctype>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include "support/ThrownMessage.hpp"

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/plugin/Registration.hpp>
#include <vyr/plugin/TypeMap.hpp>

#include "support/QualityTaggerHost.hpp"

#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"

namespace {

using vyr::test::messageOf;

using vyr::algorithms::PluginParameters;
using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::misc::ResizeMethod;
using vyr::algorithms::misc::ResizeSource;
using vyr::algorithms::segmentation::FaceImageRegion;
using vyr::algorithms::segmentation::RectangularImageRegion;
using vyr::algorithms::segmentation::RegionType;
using vyr::algorithms::tagging::AnnotationResult;
using vyr::algorithms::tagging::LocalizedAnnotationResult;
using vyr::algorithms::tagging::Tagger;
using vyr::algorithms::tagging::TaggerImageQuality;
using vyr::test::ConfiguredQualityTagger;
using namespace vyr::algorithms::tagging::image_quality;
using vyr::test::QualityNetworks;

// ---------------------------------------------------------------------------------------------
// The names hosts use

TEST(TaggerImageQualityContract, PublishesTheNamesAHostConfiguresItWith) {
  // The expected names are spelled out as literals because hosts write them in their own
  // configuration: changing a constant must fail here even if the code still agrees with itself.
  // EXPECT_STREQ compares the characters and not the pointers.
  EXPECT_STREQ(TAGGER_NAME, "ImageQualityTagger");
  EXPECT_STREQ(NN_TASK_IQA_REGRESSOR_H, "IMAGE_QUALITY_H");
  EXPECT_STREQ(NN_TASK_IQA_REGRESSOR_V, "IMAGE_QUALITY_V");
  EXPECT_STREQ(PARAMETER_ENTIRE_IMAGE_SEGMENTER, "ENTIRE_IMAGE_SEGMENTER");
  EXPECT_STREQ(PARAMETER_FACE_SEGMENTER, "FACE_SEGMENTER");
  EXPECT_STREQ(PARAMETER_LABELS_XML, "LABELS");
  EXPECT_EQ(TaggerImageQuality().getName(), TAGGER_NAME);
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST(TaggerImageQualityRegistration, EntersOneFactoryHoweverOftenCalled) {
  vyr::plugin::TypeMap types;
  boost_extension_exported_type_map_function(types);
  // The second call on the same map must find the entry of the first and leave a single factory,
  // so a host may register the library repeatedly.
  boost_extension_exported_type_map_function(types);
  const auto& factories = types.get<vyr::plugin::TaggerFactories>();
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_EQ(factories.begin()->first, TAGGER_NAME);
  // One entry in the type map means that registration adds nothing but the tagger factories.
  EXPECT_EQ(types.size(), 1u);
}

TEST(TaggerImageQualityRegistration, KeepsOtherTaggersOfTheHost) {
  vyr::plugin::TypeMap types;
  auto& factories = types.get<vyr::plugin::TaggerFactories>();
  // Indexing creates an entry with an unset factory, which stands for a tagger of another library.
  // Registration has to add to the map that is already there and not replace it, so the reference
  // taken above also sees the new entry.
  factories["OtherTagger"];
  boost_extension_exported_type_map_function(types);
  EXPECT_EQ(factories.size(), 2u);
  EXPECT_FALSE(factories.at("OtherTagger").isSet());
  EXPECT_TRUE(factories.at(TAGGER_NAME).isSet());
}

TEST(TaggerImageQualityRegistration, FactoryOfTheLoadedLibraryMakesIndependentTaggers) {
  const auto first = vyr::test::createRegisteredTagger();
  const auto second = vyr::test::createRegisteredTagger();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first.get(), second.get());
  // The cast succeeds only if the library and this test agree on the type information of the
  // class, not just on its name.
  EXPECT_NE(dynamic_cast<TaggerImageQuality*>(first.get()), nullptr);
  EXPECT_EQ(first->getName(), TAGGER_NAME);

  // Binding one tagger leaves the other unbound.
  QualityNetworks networks(224, 224);
  first->setNeuralNetFactory(&networks.factory());
  const auto labels = networks.writeFile("tags.xml", vyr::test::qualityTags());
  EXPECT_NO_THROW(first->setPluginParameters(vyr::test::qualityParameters(labels)));
  // The same parameters that the first tagger accepted fail here, so the factory pointer is held
  // per tagger and not shared between them.
  EXPECT_EQ(messageOf([&] { second->setPluginParameters(vyr::test::qualityParameters(labels)); }),
            "TaggerImageQuality: setNeuralNetFactory() has to be called first!");
}

// ---------------------------------------------------------------------------------------------
// Configuration

// Exposes the segmenter list that the tagger only ever appends to.
class InspectableTagger : public TaggerImageQuality {
 public:
  const std::vector<std::string>& segmenters() const { return requiredSegmenters; }
};

class TaggerImageQualityConfiguration : public ::testing::Test {
 protected:
  // Declaration order matters: the labels file is written through the networks object, which must
  // exist first. The tagger comes last and is destroyed first, while the factory it was given is
  // still alive.
  QualityNetworks networks{224, 224};
  std::string labels = networks.writeFile("tags.xml", vyr::test::qualityTags());
  InspectableTagger tagger;
};

struct ParameterCase {
  std::string description;
  PluginParameters parameters;
  std::string message;
};

// Wraps one section under the tagger's own name, the key under which the tagger looks for its
// parameters. The first case below uses another name to show that a foreign section does not
// count.
PluginParameters withSection(std::unordered_map<std::string, std::string> section) {
  return {{TAGGER_NAME, std::move(section)}};
}

// The cases follow the order of the checks: each one is valid up to the value it tests, from the
// section through both segmenters to the labels key, its value and the file. Moving a check in the
// tagger could change which message a host sees when several values are wrong.
TEST_F(TaggerImageQualityConfiguration, RejectsIncompleteParametersWithItsMessages) {
  // Derived from the path of a file that exists, so the directory is valid and it is the file
  // alone that is absent.
  const std::string missing = labels + ".absent";
  const std::vector<ParameterCase> cases = {
      {"no section",
       {{"OtherTagger", {{PARAMETER_LABELS_XML, labels}}}},
       "TaggerImageQuality: Required plugin parameters not found!"},
      {"empty entire-image segmenter",
       withSection({{PARAMETER_ENTIRE_IMAGE_SEGMENTER, ""},
                    {PARAMETER_FACE_SEGMENTER, "f"},
                    {PARAMETER_LABELS_XML, labels}}),
       "TaggerImageQuality: Empty segmenter name in parameter ENTIRE_IMAGE_SEGMENTER"},
      {"empty face segmenter",
       withSection({{PARAMETER_ENTIRE_IMAGE_SEGMENTER, "e"},
                    {PARAMETER_FACE_SEGMENTER, ""},
                    {PARAMETER_LABELS_XML, labels}}),
       "TaggerImageQuality: Empty segmenter name in parameter FACE_SEGMENTER"},
      {"no labels",
       withSection({{PARAMETER_ENTIRE_IMAGE_SEGMENTER, "e"}, {PARAMETER_FACE_SEGMENTER, "f"}}),
       "TaggerImageQuality: Required plugin parameter LABELS could not be found!"},
      {"empty labels",
       withSection({{PARAMETER_ENTIRE_IMAGE_SEGMENTER, "e"},
                    {PARAMETER_FACE_SEGMENTER, "f"},
                    {PARAMETER_LABELS_XML, ""}}),
       "TaggerImageQuality: Empty filename in parameter LABELS"},
      {"labels file absent",
       withSection({{PARAMETER_ENTIRE_IMAGE_SEGMENTER, "e"},
                    {PARAMETER_FACE_SEGMENTER, "f"},
                    {PARAMETER_LABELS_XML, missing}}),
       "TaggerImageQuality: File does not exist " + missing},
  };
  // Bound beforehand so that the messages come from the parameter checks and not from the missing
  // factory. The one tagger is used for all cases, so a failed call must leave it able to take the
  // next.
  tagger.setNeuralNetFactory(&networks.factory());
  for (const auto& testCase : cases) {
    EXPECT_EQ(messageOf([&] { tagger.setPluginParameters(testCase.parameters); }), testCase.message)
        << testCase.description;
  }
}

TEST_F(TaggerImageQualityConfiguration, RequiresTheFactoryBeforeCompleteParameters) {
  EXPECT_EQ(messageOf([&] { tagger.setPluginParameters(vyr::test::qualityParameters(labels)); }),
            "TaggerImageQuality: setNeuralNetFactory() has to be called first!");
  // The factory is checked before the segmenter names are appended, so this failure leaves no
  // trace in the list. Failures in later checks do, as AppendsBothSegmentersOnEveryCall shows.
  EXPECT_TRUE(tagger.segmenters().empty());
}

TEST_F(TaggerImageQualityConfiguration, RejectsStepsTakenOutOfOrder) {
  ImageWrapper image(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(0)));
  EXPECT_EQ(messageOf([&] { tagger.setNeuralNetFactory(nullptr); }),
            "TaggerImageQuality: setNeuralNetFactory() needs a network factory!");
  // The null factory was refused and not stored, so the tagger still counts as unbound.
  EXPECT_EQ(messageOf([&] { tagger.loadResources(); }),
            "TaggerImageQuality: setNeuralNetFactory() has to be called first!");
  tagger.setNeuralNetFactory(&networks.factory());
  tagger.setPluginParameters(vyr::test::qualityParameters(labels));
  // The image has no regions, which would be an error of its own. The message about loading shows
  // that the state of the tagger is checked before the regions are.
  EXPECT_EQ(messageOf([&] { tagger.annotate(image); }),
            "TaggerImageQuality: loadResources() has to be called first!");
}

// A missing segmenter key is reported differently from an empty segmenter name or a missing LABELS
// key, which get the tagger's own messages. Here the std::out_of_range of the map lookup reaches
// the host unchanged, so a host has to be ready for both kinds of error.
TEST_F(TaggerImageQualityConfiguration, MissingSegmenterKeyIsTheMapsOutOfRangeError) {
  tagger.setNeuralNetFactory(&networks.factory());
  EXPECT_THROW(tagger.setPluginParameters(
                   withSection({{PARAMETER_FACE_SEGMENTER, "f"}, {PARAMETER_LABELS_XML, labels}})),
               std::out_of_range);
  EXPECT_THROW(tagger.setPluginParameters(withSection(
                   {{PARAMETER_ENTIRE_IMAGE_SEGMENTER, "e"}, {PARAMETER_LABELS_XML, labels}})),
               std::out_of_range);
}

TEST_F(TaggerImageQualityConfiguration, AppendsBothSegmentersOnEveryCall) {
  tagger.setNeuralNetFactory(&networks.factory());
  tagger.setPluginParameters(vyr::test::qualityParameters(labels));
  tagger.setPluginParameters(vyr::test::qualityParameters(labels));
  // Two calls give four names, with the duplicates kept. A host that configures a tagger twice
  // therefore sees each segmenter listed twice, in the order entire image, then faces.
  EXPECT_EQ(
      tagger.segmenters(),
      (std::vector<std::string>{vyr::test::ENTIRE_IMAGE_SEGMENTER, vyr::test::FACE_SEGMENTER,
                                vyr::test::ENTIRE_IMAGE_SEGMENTER, vyr::test::FACE_SEGMENTER}));
  // Names read before a failing check stay appended.
  EXPECT_ANY_THROW(tagger.setPluginParameters(
      withSection({{PARAMETER_ENTIRE_IMAGE_SEGMENTER, "e"}, {PARAMETER_FACE_SEGMENTER, "f"}})));
  // Four names from the two good calls plus "e" and "f" from the failed one: there is no rollback
  // when the labels check throws.
  EXPECT_EQ(tagger.segmenters().size(), 6u);
  EXPECT_EQ(tagger.segmenters().back(), "f");
}

TEST_F(TaggerImageQualityConfiguration, MissingTaskFailsAfterTheFactoryWasStored) {
  // The landscape task is mapped but the portrait task is not, so the failure comes from looking
  // up the second network.
  networks.factory().setTasksMap({{{TAGGER_NAME, NN_TASK_IQA_REGRESSOR_H}, "quality-landscape"}});
  EXPECT_EQ(messageOf([&] { tagger.setNeuralNetFactory(&networks.factory()); }),
            "NeuralNetFactory - Neural net for element ImageQualityTagger and task IMAGE_QUALITY_V "
            "not found!");
  // Passing this call needs a bound factory, so the pointer was stored before the lookup threw. A
  // failed setNeuralNetFactory() does not return the tagger to its unbound state.
  EXPECT_NO_THROW(tagger.setPluginParameters(vyr::test::qualityParameters(labels)));
}

TEST_F(TaggerImageQualityConfiguration, LoadsBothNetworksIntoTheFactoryCache) {
  tagger.setNeuralNetFactory(&networks.factory());
  tagger.setPluginParameters(vyr::test::qualityParameters(labels));
  tagger.loadResources();
  // Bound by reference on purpose: copying the shared pointers here would raise the use counts
  // checked below by one.
  const auto& landscape = networks.factory().getNeuralNet(vyr::test::LANDSCAPE_NETWORK, false);
  const auto& portrait = networks.factory().getNeuralNet(vyr::test::PORTRAIT_NETWORK, false);
  ASSERT_NE(landscape, nullptr);
  ASSERT_NE(portrait, nullptr);
  // The tagger holds its own references besides the cache's.
  EXPECT_EQ(landscape.use_count(), 2);
  EXPECT_EQ(portrait.use_count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Annotation

// A diagonal gradient in the blue channel: the mean over any window tells where it was cut.
cv::Mat gradientImage(int width, int height) {
  // Blue is 127.5 times the sum of two fractions below 1, so it stays below 255 and grows to the
  // right and downwards. In a width of 299, moving a window by one column changes its mean by
  // 127.5 / 299, about 0.43. Green and red are constant and carry no information about the
  // position.
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double blue =
          127.5 * (static_cast<double>(x) / width + static_cast<double>(y) / height);
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(blue), 40, 200);
    }
  }
  return image;
}

// In fractions of the image, with x and y at the top-left corner, as the region constructors take
// them.
struct Box {
  float x;
  float y;
  float width;
  float height;
};

// A wrapper as the host's segmenters leave it: the whole-image region and the faces.
std::unique_ptr<ImageWrapper> wrap(const cv::Mat& image, const std::vector<Box>& faces) {
  auto wrapper = std::make_unique<ImageWrapper>(image);
  wrapper->addImageRegion(std::make_shared<RectangularImageRegion>(
      vyr::test::ENTIRE_IMAGE_SEGMENTER, 0, wrapper->getNextGlobalIndex(),
      std::make_pair(0.0F, 0.0F), 1.0F, 1.0F));
  // The local index counts the faces from zero, while the global index is drawn from the wrapper
  // and runs on after the whole-image region.
  int localIndex = 0;
  for (const auto& face : faces) {
    wrapper->addImageRegion(std::make_shared<FaceImageRegion>(
        vyr::test::FACE_SEGMENTER, localIndex++, wrapper->getNextGlobalIndex(),
        std::make_pair(face.x, face.y), face.width, face.height, RegionType::FACE_4));
  }
  return wrapper;
}

// The image size leads to the resized size, and the faces then pick the window inside it. Both are
// listed so that a wrong resize is told apart from a wrong cut.
struct WindowCase {
  std::string description;
  cv::Size network;  // input of the landscape network
  cv::Size image;
  std::vector<Box> faces;
  cv::Size resized;  // the cover resize
  cv::Rect window;   // the part of it the network sees
  float scale;       // which network scores it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WindowCase. Without it, a failure would print the bytes of the struct instead of the
// description.
void PrintTo(const WindowCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class TaggerImageQualityWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TaggerImageQualityWindow, ScoresTheWindowAroundTheFaces) {
  const auto& testCase = GetParam();
  ConfiguredQualityTagger configured(static_cast<std::size_t>(testCase.network.width),
                                     static_cast<std::size_t>(testCase.network.height));
  const auto wrapper =
      wrap(gradientImage(testCase.image.width, testCase.image.height), testCase.faces);

  // Must run before the image is requested from the cache below, because this call puts the
  // resized image there.
  const auto results = configured.tagger().annotate(*wrapper);

  // The cover resize is now in the wrapper's cache; the request is an exact hit on it.
  const cv::Mat resized = wrapper->getImage(
      static_cast<unsigned>(testCase.window.width), static_cast<unsigned>(testCase.window.height),
      ResizeMethod::HIGH_QUALITY_COVER, ResizeSource::FROM_CACHE, ColorSpace::BGR, true);
  // An assertion that stops the test, because cutting the expected window out of an image of
  // another size could reach outside it and throw.
  ASSERT_EQ(resized.size(), testCase.resized);
  // Channel 0 is blue, the gradient. Multiplying by the scale of the expected network makes the
  // test fail when the right window is scored by the wrong network.
  const float expected = testCase.scale * static_cast<float>(cv::mean(resized(testCase.window))[0]);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].annotations.empty());
  // Neighbouring windows differ by about 0.4 in their mean.
  EXPECT_NEAR(results[0].annotations[0].score, expected, 0.01F);
}

// Window starts computed by hand: p = centre * length rounded half away from zero,
// half = ceil(window / 2), start = min(max(p, half), length - window + half) - half.
INSTANTIATE_TEST_SUITE_P(
    Windows, TaggerImageQualityWindow,
    ::testing::Values(
        // p = 149.5 -> 150, start = 150 - 112.
        WindowCase{"landscape without faces",
                   {224, 224},
                   {640, 480},
                   {},
                   {299, 224},
                   {38, 0, 224, 224},
                   vyr::test::LANDSCAPE_SCALE},
        // p = 0.1 * 299 = 29.9 -> 30, held at the left end.
        WindowCase{"face at the left edge",
                   {224, 224},
                   {640, 480},
                   {{0.0F, 0.3F, 0.2F, 0.2F}},
                   {299, 224},
                   {0, 0, 224, 224},
                   vyr::test::LANDSCAPE_SCALE},
        // p = 0.95 * 299 = 284.05 -> 284, held at 299 - 224 + 112.
        WindowCase{"face at the right edge",
                   {224, 224},
                   {640, 480},
                   {{0.9F, 0.3F, 0.1F, 0.2F}},
                   {299, 224},
                   {75, 0, 224, 224},
                   vyr::test::LANDSCAPE_SCALE},
        // Union 0.4 to 0.8: p = 0.6 * 299 = 179.4 -> 179; either face alone gives 23 or 75.
        WindowCase{"middle of the union of two faces",
                   {224, 224},
                   {640, 480},
                   {{0.4F, 0.1F, 0.1F, 0.1F}, {0.6F, 0.5F, 0.2F, 0.2F}},
                   {299, 224},
                   {67, 0, 224, 224},
                   vyr::test::LANDSCAPE_SCALE},
        // A ratio of 1.0 is landscape: target 224 x 160, resized 224 x 224, p = 112 -> 32.
        WindowCase{"square image, rows cut",
                   {224, 160},
                   {500, 500},
                   {},
                   {224, 224},
                   {0, 32, 224, 160},
                   vyr::test::LANDSCAPE_SCALE},
        // p = 0.05 * 224 = 11.2 -> 11, held at the top.
        WindowCase{"square image, face at the top",
                   {224, 160},
                   {500, 500},
                   {{0.4F, 0.0F, 0.2F, 0.1F}},
                   {224, 224},
                   {0, 0, 224, 160},
                   vyr::test::LANDSCAPE_SCALE},
        // The resized image is higher than wide: rows are cut and the portrait network runs.
        WindowCase{"portrait",
                   {224, 224},
                   {480, 640},
                   {},
                   {224, 299},
                   {0, 38, 224, 224},
                   vyr::test::PORTRAIT_SCALE},
        // Target 160 x 224, transposed from the landscape input; resized 168 x 224, so columns
        // are cut: p = 84, start = 84 - 80.
        WindowCase{"portrait transposes the landscape input",
                   {224, 160},
                   {480, 640},
                   {},
                   {168, 224},
                   {4, 0, 160, 224},
                   vyr::test::PORTRAIT_SCALE}),
    [](const ::testing::TestParamInfo<WindowCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "square image,
      // rows cut" becomes "square_image__rows_cut". Two descriptions that differ only in
      // punctuation would collide. The cast is needed because isalnum is undefined for negative
      // char values.
      std::string name;
      for (char c : info.param.description) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

TEST(TaggerImageQualityAnnotation, ReturnsTheTagsOfNodeZeroForTheWholeImageRegion) {
  ConfiguredQualityTagger configured(224, 224);
  const cv::Mat image = gradientImage(224, 224);
  const auto wrapper = wrap(image, {});
  const auto results = configured.tagger().annotate(*wrapper);

  ASSERT_EQ(results.size(), 1u);
  // The result is tied to the image by the global index of the whole-image region, and not by a
  // local index or a position in the list.
  EXPECT_EQ(results[0].globalIndex,
            wrapper->getImageRegions(vyr::test::ENTIRE_IMAGE_SEGMENTER).front()->getGlobalIndex());
  // The image already has the target size and is scored whole.
  const float score = static_cast<float>(cv::mean(image)[0]);
  ASSERT_EQ(results[0].annotations.size(), 3u);
  // The three tags carry one and the same score, since the single value of node zero is handed to
  // each of them. The expected score has no scale factor, so this relies on the landscape network,
  // which takes square images, having a scale of 1.
  const std::vector<std::string> names = {"quality", "technical", "rated"};
  for (std::size_t index = 0; index < names.size(); ++index) {
    EXPECT_EQ(results[0].annotations[index].name, names[index]);
    EXPECT_NEAR(results[0].annotations[index].score, score, 0.01F);
  }
}

TEST(TaggerImageQualityAnnotation, ReadsNoFaceRegionsWhenTheImageFitsExactly) {
  ConfiguredQualityTagger configured(224, 224);
  // 448 x 448 halves to exactly 224 x 224, so nothing is cut and no centre is needed.
  const auto wrapper = wrap(gradientImage(448, 448), {});
  // A region that is no face: reading the face regions would reject it.
  wrapper->addImageRegion(std::make_shared<RectangularImageRegion>(
      vyr::test::FACE_SEGMENTER, 0, wrapper->getNextGlobalIndex(), std::make_pair(0.1F, 0.1F), 0.2F,
      0.2F));
  EXPECT_NO_THROW(configured.tagger().annotate(*wrapper));

  // 640 x 480 covers the input at 299 x 224, which leaves 75 columns to cut. The faces decide
  // where, so the same kind of region is now read and rejected.
  const auto cut = wrap(gradientImage(640, 480), {});
  cut->addImageRegion(std::make_shared<RectangularImageRegion>(
      vyr::test::FACE_SEGMENTER, 0, cut->getNextGlobalIndex(), std::make_pair(0.1F, 0.1F), 0.2F,
      0.2F));
  EXPECT_EQ(messageOf([&] { configured.tagger().annotate(*cut); }),
            "TaggerImageQuality: Region of segmenter faces is not a face region");
}

TEST(TaggerImageQualityAnnotation, RequiresExactlyOneWholeImageRegion) {
  ConfiguredQualityTagger configured(224, 224);
  // The same message serves for no region and for two, so a host cannot tell from the text which
  // of them happened.
  const std::string message = "TaggerImageQuality: No region segmented by whole-image";

  // Built without wrap(), which would add the whole-image region.
  ImageWrapper none(gradientImage(64, 48));
  EXPECT_EQ(messageOf([&] { configured.tagger().annotate(none); }), message);

  const auto two = wrap(gradientImage(64, 48), {});
  // Local index 1 makes this a second region of the same segmenter. Both cover the whole image, so
  // it is the number of regions and not their extent that is refused.
  two->addImageRegion(std::make_shared<RectangularImageRegion>(
      vyr::test::ENTIRE_IMAGE_SEGMENTER, 1, two->getNextGlobalIndex(), std::make_pair(0.0F, 0.0F),
      1.0F, 1.0F));
  EXPECT_EQ(messageOf([&] { configured.tagger().annotate(*two); }), message);
}

TEST(TaggerImageQualityAnnotation, PropagatesAnOutputLayerTheNetworkLacks) {
  // Construction succeeds with the wrong layer name, so the error does not show up during
  // configuration or loading but on the first image.
  ConfiguredQualityTagger configured(224, 224, vyr::test::qualityTags(), "no-such-layer");
  const auto wrapper = wrap(gradientImage(640, 480), {});
  // The text is that of the network library without the tagger's prefix, so the exception passes
  // through unwrapped.
  EXPECT_EQ(messageOf([&] { configured.tagger().annotate(*wrapper); }),
            "neural_net_interface: intel: forward: output layer not found: 'no-such-layer'");
}

TEST(TaggerImageQualityAnnotation, FailsWhenNodeZeroIsNotInTheTree) {
  // The only leaf has index 1, while the network's value is assigned to id 0. The file itself
  // loads without complaint, and the mismatch appears when an image is annotated.
  ConfiguredQualityTagger configured(
      224, 224, vyr::test::tagDefinition("<leaf name=\"quality\" index=\"1\"/>"));
  const auto wrapper = wrap(gradientImage(640, 480), {});
  EXPECT_EQ(messageOf([&] { configured.tagger().annotate(*wrapper); }),
            "assignTags - Unrecognized id 0");
}

TEST(TaggerImageQualityAnnotation, KeepsThePreviousTagsWhenANewFileFailsToLoad) {
  ConfiguredQualityTagger configured(224, 224);
  const auto broken = configured.networks().writeFile("broken.xml", "<root>not closed");
  // A file that exists but is not well formed passes the parameter checks and fails in parsing.
  // The new tags must be complete before they replace the old ones, or the tagger would be left
  // with none.
  EXPECT_ANY_THROW(configured.tagger().setPluginParameters(vyr::test::qualityParameters(broken)));

  const auto wrapper = wrap(gradientImage(224, 224), {});
  // Annotates without another loadResources(), so the failed call has not undone the loaded state
  // either.
  const auto results = configured.tagger().annotate(*wrapper);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].annotations.size(), 3u);
  EXPECT_EQ(results[0].annotations[0].name, "quality");
}

TEST(TaggerImageQualityAnnotation, TagsARealPhotograph) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  ConfiguredQualityTagger configured(224, 160);
  const cv::Mat photograph = cv::imread(vyr::test::samplePhotograph("messi5.jpg").string());
  // cv::imread returns an empty matrix when it cannot read a file and does not throw, so this has
  // to be checked before use.
  ASSERT_FALSE(photograph.empty());
  const auto wrapper = wrap(photograph, {{0.4F, 0.3F, 0.3F, 0.4F}});
  const auto results = configured.tagger().annotate(*wrapper);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].annotations.size(), 3u);
  // The exact score depends on the photograph, so only the range is tested. The test networks
  // score by the mean of a byte channel, which reaches 0 or 255 only if the window is uniformly
  // dark or bright in it.
  EXPECT_GT(results[0].annotations[0].score, 0.0F);
  EXPECT_LT(results[0].annotations[0].score, 255.0F);
}

TEST(TaggerImageQualityAnnotation, KeepsTheDefaultForIntermediateResults) {
  ConfiguredQualityTagger configured(224, 224);
  const auto wrapper = wrap(gradientImage(64, 48), {});
  const std::string message =
      messageOf([&] { configured.tagger().annotateIntermediate(*wrapper); });
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(message.rfind("\n\tFunction not implemented for ImageQualityTagger : \t", 0), 0u)
      << message;
}

}  // namespace
