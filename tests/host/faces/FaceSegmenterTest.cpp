// The face search of the host on the real networks that the set-up converts.

#include "faces/FaceSegmenter.hpp"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vyr/vyr.hpp>

#include "faces/NeuralFaceDetector.hpp"
#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"

namespace vyr::host {
namespace {

namespace nni = algorithms::neural_net_interface;

// Loads one network from the pair of files that share its name, an .xml and a .bin in the model
// folder of the source tree. The name is also the key of the single entry in the factory's map, so
// the lookup on the last line has to use the same string as the entry.
std::shared_ptr<nni::NeuralNet> faceNetwork(const std::string& name) {
  const std::string folder = VYR_SOURCE_DIR "/models/mediapipe/";
  algorithms::misc::NeuralNetworkParameters::Fields fields(
      nni::InferenceEngine::INTEL, folder + name + ".xml", folder + name + ".bin",
      algorithms::misc::ResizeMethod::PLAIN, algorithms::misc::ColorSpace::BGR);
  fields.threadConfiguration = nni::ThreadConfiguration(1);
  algorithms::misc::NeuralNetFactory factory;
  factory.setParameterMap({{name, algorithms::misc::NeuralNetworkParameters(fields)}});
  return factory.getNeuralNet(name, true);
}

// Loads the three networks once for the whole suite instead of once per test. The static members
// are plain pointers to shared pointers, so that the suite's own references go in
// TearDownTestSuite and not during static destruction at the end of the program. The tests
// dereference them, which is valid only between set-up and tear-down.
class FaceSearch : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    detection = new std::shared_ptr<nni::NeuralNet>(faceNetwork("face-detection-full-range"));
    mesh = new std::shared_ptr<nni::NeuralNet>(faceNetwork("face-landmarks"));
    eye = new std::shared_ptr<nni::NeuralNet>(faceNetwork("iris-landmarks"));
  }
  static void TearDownTestSuite() {
    delete detection;
    delete mesh;
    delete eye;
  }

  static std::shared_ptr<nni::NeuralNet>* detection;
  static std::shared_ptr<nni::NeuralNet>* mesh;
  static std::shared_ptr<nni::NeuralNet>* eye;
};

std::shared_ptr<nni::NeuralNet>* FaceSearch::detection = nullptr;
std::shared_ptr<nni::NeuralNet>* FaceSearch::mesh = nullptr;
std::shared_ptr<nni::NeuralNet>* FaceSearch::eye = nullptr;

// Always reports the same faces, whatever the image.
class FixedDetector : public FaceDetector {
 public:
  explicit FixedDetector(std::vector<DetectedFace> faces) : faces(std::move(faces)) {}
  std::vector<DetectedFace> detect(const cv::Mat&) override { return faces; }

 private:
  std::vector<DetectedFace> faces;
};

// Compares only the centre of the box with the hand-marked area, so a box somewhat larger or
// smaller than the mark still passes. Coordinates are fractions of the image's width and height,
// which is why the fourfold enlargement shares its rectangle with the picture it was made from.
TEST_F(FaceSearch, FindsTheFaceAndEyesMarkedByHandInAnyLayoutAndSize) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  NeuralFaceDetector detector(*detection);
  const cv::Mat messi = cv::imread(test::samplePhotograph("messi5.jpg").string());
  cv::Mat large;
  cv::resize(messi, large, cv::Size(), 4.0, 4.0, cv::INTER_CUBIC);
  // A grey photograph of python3-skimage.
  const cv::Mat cameraman =
      cv::imread("/usr/lib/python3/dist-packages/skimage/data/camera.png", cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(cameraman.empty());
  // Marked by hand.
  const struct {
    cv::Mat image;
    // Left, top, width and height as fractions of the image. The first mark, for instance, takes
    // centres from 0.41 to 0.47 across and from 0.28 to 0.37 down.
    cv::Rect2f face;
  } cases[] = {{messi, {0.41F, 0.28F, 0.06F, 0.09F}},
               {large, {0.41F, 0.28F, 0.06F, 0.09F}},
               {cameraman, {0.38F, 0.23F, 0.16F, 0.16F}}};
  for (const auto& c : cases) {
    const auto faces = detector.detect(c.image);
    // Stops here unless there is exactly one face, because the next line takes the first element.
    ASSERT_EQ(faces.size(), 1U) << c.image.size();
    const DetectedFace& face = faces[0];
    EXPECT_TRUE(c.face.contains((face.box.tl() + face.box.br()) / 2)) << face.box;
    EXPECT_GE(face.confidence, NeuralFaceDetector::MINIMUM_CONFIDENCE);
    // Both eyes are optional in a DetectedFace and are dereferenced below, so their absence has to
    // end the test.
    ASSERT_TRUE(face.rightEye && face.leftEye);
    // The person's right eye is on the left of the picture, in the upper half of the box.
    EXPECT_LT(face.rightEye->x, face.leftEye->x);
    EXPECT_TRUE(face.box.contains(*face.rightEye));
    EXPECT_LT(face.rightEye->y, face.box.y + face.box.height / 2);
  }
  // A picture without a face and an image without pixels both give an empty list; neither is an
  // error.
  EXPECT_TRUE(detector.detect(cv::Mat(400, 600, CV_8UC3, cv::Scalar::all(128))).empty());
  EXPECT_TRUE(detector.detect(cv::Mat()).empty());
}

// Follows one face through the segmenter twice: in the returned report, and in the region that the
// segmenter leaves in the image wrapper.
TEST_F(FaceSearch, AddsARegionWithEyesAndMeasuresTheEyesOfEachFace) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const EyeOpennessMeter eyes(*mesh);
  // The segmenter takes ownership of the detector but gets only the address of the meter, so the
  // meter is declared first and outlives it. The name given here is the key under which the
  // regions are fetched from the wrapper below.
  FaceSegmenter segmenter("faces", std::make_unique<NeuralFaceDetector>(*detection), &eyes);
  const cv::Mat messi = cv::imread(test::samplePhotograph("messi5.jpg").string());
  algorithms::misc::ImageWrapper wrapper(messi);
  const auto reports = segmenter.segment(wrapper, messi);
  ASSERT_EQ(reports.size(), 1U);
  ASSERT_TRUE(reports[0].eyes);
  EXPECT_GT(reports[0].eyes->right, 0.2F);
  EXPECT_GT(reports[0].eyes->left, 0.2F);
  const auto regions = wrapper.getImageRegions("faces");
  ASSERT_EQ(regions.size(), 1U);
  // The cast to a reference throws std::bad_cast if the region is of another type, which fails the
  // test without a separate check.
  const auto& face = dynamic_cast<const algorithms::segmentation::FaceImageRegion&>(*regions[0]);
  // Region and report must hold the same relative numbers, with no conversion to pixels between
  // them.
  EXPECT_FLOAT_EQ(face.getUpperLeft().first, reports[0].box.x);
  EXPECT_FLOAT_EQ(face.getHeight(), reports[0].box.height);
  EXPECT_LT(face.getRightEyeCenter().first, face.getLeftEyeCenter().first);
  EXPECT_GT(face.getRightEyeCenter().first, face.getUpperLeft().first);
}

// Grace Hopper's open eyes, then the same photograph with each eye painted over in the colour of
// her cheek below it: the eye network sees the lids apart, then together, below the default
// threshold of the host configuration (0.22).
TEST_F(FaceSearch, TheEyeNetworkMeasuresOpenEyesOpenAndPaintedOverEyesShut) {
  const std::filesystem::path file = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
  if (!std::filesystem::exists(file)) {
    GTEST_SKIP() << "needs Debian's python-matplotlib-data";
  }
  const cv::Mat photograph = cv::imread(file.string());
  // With the second network the meter measures on the eye network; the other tests of this suite
  // pass the face mesh alone.
  const EyeOpennessMeter eyes(*mesh, *eye);
  NeuralFaceDetector detector(*detection);
  const auto faces = detector.detect(photograph);
  ASSERT_EQ(faces.size(), 1U);
  const auto open = eyes.measure(photograph, faces[0]);
  ASSERT_TRUE(open);
  EXPECT_GT(open->right, 0.25F);
  EXPECT_GT(open->left, 0.25F);

  cv::Mat shut = photograph.clone();
  // Relative width times the columns gives pixels. The offsets and sizes below are multiples of
  // it, so the painting scales with the face.
  const float faceWidth = faces[0].box.width * static_cast<float>(shut.cols);
  for (const cv::Point2f& centre : {*faces[0].rightEye, *faces[0].leftEye}) {
    const cv::Point2f pixel(centre.x * static_cast<float>(shut.cols),
                            centre.y * static_cast<float>(shut.rows));
    // The patch is centred under the eye: it starts 0.05 face widths to the left and is 0.1 wide.
    // For a face 200 pixels wide it begins 10 pixels left of and 30 below the eye's centre and
    // measures 20 by 10.
    const cv::Rect cheek(cv::Point(pixel + cv::Point2f(-0.05F, 0.15F) * faceWidth),
                         cv::Size(cv::Point2f(0.1F, 0.05F) * faceWidth));
    // The size holds half axes, so on a face 200 pixels wide the ellipse covers about 56 by 28
    // pixels. The colour comes from the untouched photograph, so painting the first eye cannot
    // alter the colour used for the second.
    cv::ellipse(shut, pixel, cv::Size(cv::Point2f(0.14F, 0.07F) * faceWidth), 0.0, 0.0, 360.0,
                cv::mean(photograph(cheek)), cv::FILLED);
  }
  // Reuses the face found in the open photograph. Only the painted pixels differ between the two
  // measurements, and the detector need not find a face in the altered picture.
  const auto closed = eyes.measure(shut, faces[0]);
  ASSERT_TRUE(closed);
  EXPECT_LT(closed->right, 0.22F);
  EXPECT_LT(closed->left, 0.22F);
  // Besides falling below the threshold, each eye must drop by more than 0.1, so a measure that
  // barely straddles the limit does not pass.
  EXPECT_LT(closed->right, open->right - 0.1F);
  EXPECT_LT(closed->left, open->left - 0.1F);
}

TEST_F(FaceSearch, KeepsAFaceTheDetectorIsNotSureOfOnlyWhenTheFaceMeshSeesIt) {
  // On a flat picture the face mesh sees no face.
  DetectedFace weak;
  weak.box = {0.4F, 0.4F, 0.2F, 0.2F};
  // The two faces are equal but for their confidence, 0.1 on either side of the limit, so nothing
  // else can explain why one is dropped.
  weak.confidence = FaceSegmenter::SURE_CONFIDENCE - 0.1F;
  weak.rightEye = cv::Point2f(0.45F, 0.45F);
  weak.leftEye = cv::Point2f(0.55F, 0.45F);
  DetectedFace sure = weak;
  sure.confidence = FaceSegmenter::SURE_CONFIDENCE + 0.1F;
  const EyeOpennessMeter eyes(*mesh);
  const cv::Mat flat(300, 300, CV_8UC3, cv::Scalar::all(90));
  // The cast gives both elements one type; a bare nullptr would leave the type of the braced list
  // undeducible.
  for (const EyeOpennessMeter* meter : {&eyes, static_cast<const EyeOpennessMeter*>(nullptr)}) {
    FaceSegmenter segmenter("faces", std::make_unique<FixedDetector>(std::vector{weak, sure}),
                            meter);
    algorithms::misc::ImageWrapper wrapper(flat);
    const auto reports = segmenter.segment(wrapper, flat);
    // Without a face mesh nothing is confirmed or dropped.
    ASSERT_EQ(reports.size(), meter != nullptr ? 1U : 2U);
    // The sure face is last in both cases: alone when the weak one was dropped, and second when
    // both stay in the detector's order.
    EXPECT_FLOAT_EQ(reports.back().confidence, sure.confidence);
    EXPECT_FALSE(reports.back().eyes);
    EXPECT_EQ(wrapper.getImageRegions("faces").size(), reports.size());
  }
}

}  // namespace
}  // namespace vyr::host
