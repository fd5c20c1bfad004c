// The preparation and the statistics behind the evaluation of the default quality network.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <nlohmann/json.hpp>
#include <opencv2/quality.hpp>

#include <vyr/algorithms/misc/ResizePrimitives.hpp>

#include "Evaluation.hpp"
#include "HeadFitting.hpp"
#include "PhotographSet.hpp"
#include "QualityNetworkGraph.hpp"
#include "ReportedCauses.hpp"
#include "StructuralSimilarity.hpp"
#include "support/QualityNetworks.hpp"
#include "support/TemporaryFolder.hpp"

namespace {

using namespace vyr::tools::quality_model;

// Every column differs from its neighbours, so a window shifted by one column is caught.
cv::Mat columnRamp(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  for (int column = 0; column < width; ++column) {
    image.col(column).setTo(cv::Scalar(column % 256, (column * 7) % 256, (column * 13) % 256));
  }
  return image;
}

TEST(QualityModelCalibrationTest, PreparationCutsTheTaggersCentredWindow) {
  // 640 x 480 covering 224 x 224 is 299 x 224: the middle column 149.5 rounds to 150, half the
  // window is 112, so the window starts at column 38.
  const cv::Mat photograph = columnRamp(640, 480);
  cv::Mat covering;
  vyr::algorithms::misc::resize(photograph, covering, cv::Size(224, 224),
                                vyr::algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER);
  ASSERT_EQ(covering.size(), cv::Size(299, 224));
  const cv::Mat prepared = prepareForNetwork(photograph, 224, 224);
  ASSERT_EQ(prepared.size(), cv::Size(224, 224));
  EXPECT_EQ(cv::norm(prepared, covering(cv::Rect(38, 0, 224, 224)), cv::NORM_INF), 0.0);
}

// A photograph one the set-up does not install would stop the builder. The fetched ones are
// the fetch script's to check, against the same list.
TEST(QualityModelCalibrationTest, CalibrationPhotographsAreInstalledOnBothSidesOfTheSplit) {
  bool anyHeldOut = false;
  bool anyTraining = false;
  for (const Photograph& photograph : readCalibrationPhotographs(
           std::string(VYR_SOURCE_DIR) + "/data/calibration-photographs.tsv", "/nonexistent")) {
    if (photograph.fetched) {
      continue;
    }
    EXPECT_FALSE(cv::imread(photograph.path, cv::IMREAD_COLOR).empty()) << photograph.path;
    EXPECT_EQ(photograph.sha256.size(), 64U) << photograph.path;
    anyHeldOut = anyHeldOut || photograph.heldOut;
    anyTraining = anyTraining || !photograph.heldOut;
  }
  EXPECT_TRUE(anyHeldOut);
  EXPECT_TRUE(anyTraining);
}

// A photograph listed twice could sit on both sides of the split; a row with a field missing
// or a misspelt split would shift or flip a photograph silently.
TEST(QualityModelCalibrationTest, PhotographListRejectsMalformedRows) {
  const std::string header = "# comment\npackage\tversion\tpath\tsplit\tsha256\n";
  const std::string row = "pkg\t1.0\t/a.jpg\ttraining\tabc\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"package\tpath\n", ":1: expected the header"},
      {header + "pkg\t1.0\t/a.jpg\ttraining\n", ":3: expected 5 tab-separated fields, found 4"},
      {header + "pkg\t1.0\t/a.jpg\ttest\tabc\n", ":3: unknown split \"test\""},
      {header + row + "other\t2\t/a.jpg\theld-out\tdef\n", ":4: photograph listed twice: /a.jpg"},
      {header + "cpan:pkg\t1.0\ta.jpg\ttraining\tabc\n", ":3: unknown registry \"cpan\""},
      {header + "npm:pkg\t1.0\ta.jpg\ttraining\tabc\nnpm:pkg\t1.0\ta.jpg\theld-out\tdef\n",
       ":4: photograph listed twice: /fetched/npm/pkg/1.0/a.jpg"},
      {"# only a comment\n", "has no header"}};
  const vyr::test::TemporaryFolder folder;
  for (const Case& entry : cases) {
    const std::filesystem::path file = folder.get() / "photographs.tsv";
    std::ofstream(file) << entry.text;
    try {
      readCalibrationPhotographs(file, "/fetched");
      ADD_FAILURE() << "accepted: " << entry.text;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(entry.message), std::string::npos) << error.what();
    }
  }
  const std::filesystem::path file = folder.get() / "photographs.tsv";
  std::ofstream(file) << header << row << "pkg\t1.0\t/b.jpg\theld-out\tdef\n"
                      << "sdist:Some-Package\t2.1\tTests/c.jpg\ttraining\tfed\n";
  const std::vector<Photograph> photographs = readCalibrationPhotographs(file, "/fetched");
  ASSERT_EQ(photographs.size(), 3U);
  EXPECT_FALSE(photographs[0].fetched);
  EXPECT_TRUE(photographs[2].fetched);
  EXPECT_EQ(photographs[2].path, "/fetched/sdist/Some-Package/2.1/Tests/c.jpg");
  EXPECT_EQ(photographs[0].path, "/a.jpg");
  EXPECT_FALSE(photographs[0].heldOut);
  EXPECT_EQ(photographs[1].version, "1.0");
  EXPECT_TRUE(photographs[1].heldOut);
  EXPECT_EQ(photographs[1].sha256, "def");
}

TEST(QualityModelCalibrationTest, PlanarFloatsKeepChannelOrderPlaneByPlane) {
  cv::Mat image(1, 2, CV_8UC3);
  image.at<cv::Vec3b>(0, 0) = {1, 2, 3};
  image.at<cv::Vec3b>(0, 1) = {4, 5, 6};
  EXPECT_EQ(toPlanarFloats(image), (std::vector<float>{1, 4, 2, 5, 3, 6}));
}

TEST(QualityModelCalibrationTest, SpearmanGivesTiesTheirMeanRank) {
  // Ranks (0, 1.5, 1.5, 3) against (0, 1, 2, 3): 4.5 / sqrt(4.5 * 5).
  EXPECT_NEAR(spearmanCorrelation({1, 2, 2, 3}, {10, 20, 30, 40}), 4.5 / std::sqrt(22.5), 1e-12);
  EXPECT_NEAR(spearmanCorrelation({1, 2, 3}, {30, 20, 10}), -1.0, 1e-12);
}

TEST(QualityModelCalibrationTest, PairOrderCountsOnlyStrictlyHigherMilderCopies) {
  const std::vector<ScoredImage> images = {
      {0, "", 0, 1.0, 0.9, 0.0},     {0, "blur", 1, 0.8, 0.5, 0.0},
      {0, "blur", 2, 0.6, 0.5, 0.0}, {0, "noise", 1, 0.9, 0.95, 0.0},
      {1, "", 0, 1.0, 0.2, 0.0},     {1, "blur", 1, 0.7, 0.1, 0.0}};
  const auto score = [](const ScoredImage& image) { return image.score; };
  // Photograph 0: pristine above both blurred copies, the tie between them is not ordered;
  // photograph 1: pristine above its copy. The noise copy of photograph 0 is another family.
  EXPECT_DOUBLE_EQ(orderedPairShare(images, "blur", score), 3.0 / 4.0);
  // Over all families the noise copy scoring above its pristine photograph counts as wrong.
  EXPECT_DOUBLE_EQ(orderedPairShare(images, "", score), 3.0 / 5.0);
}

TEST(QualityModelCalibrationTest, PristineAboveMildestComparesOnlyLevelOneOfTheSamePhotograph) {
  const std::vector<ScoredImage> images = {
      {0, "", 0, 1.0, 0.9, 0.0},      {0, "blur", 1, 0.8, 0.9, 0.0}, {0, "blur", 2, 0.6, 0.1, 0.0},
      {0, "noise", 1, 0.9, 0.5, 0.0}, {1, "", 0, 1.0, 0.2, 0.0},     {1, "blur", 1, 0.7, 0.1, 0.0}};
  const auto score = [](const ScoredImage& image) { return image.score; };
  // The tie of photograph 0 with its mild blur is not above; its level 2 does not count.
  EXPECT_DOUBLE_EQ(pristineAboveMildestShare(images, score), 2.0 / 3.0);
}

TEST(QualityModelCalibrationTest, TopValueShareCountsPristinePhotographsThatPrintAlike) {
  const std::vector<ScoredImage> images = {{0, "", 0, 1.0, 0.9996, 0.0},
                                           {1, "", 0, 1.0, 1.0, 0.0},
                                           {2, "", 0, 1.0, 0.9994, 0.0},
                                           {3, "", 0, 1.0, 0.5, 0.0},
                                           {3, "blur", 1, 0.9, 1.0, 0.0}};
  const auto score = [](const ScoredImage& image) { return image.score; };
  // 0.9996 and 1.0 print as 1.000, 0.9994 as 0.999; degraded copies are not counted.
  EXPECT_DOUBLE_EQ(topValueShare(images, score, 3), 2.0 / 4.0);
  EXPECT_DOUBLE_EQ(topValueShare(images, score, 4), 1.0 / 4.0);
}

TEST(QualityModelCalibrationTest, RocAreaCountsWonPairsAndHalfTheTies) {
  EXPECT_DOUBLE_EQ(rocArea({3, 4}, {1, 2}), 1.0);
  EXPECT_DOUBLE_EQ(rocArea({1, 2}, {3, 4}), 0.0);
  // 2 > 1, 3 > 1 and 3 > 2 are won, 2 = 2 and 3 = 3 are ties, 2 < 3 is lost: (3 + 2 * 0.5) / 6.
  EXPECT_DOUBLE_EQ(rocArea({2, 3}, {1, 3, 2}), 4.0 / 6.0);
  EXPECT_THROW(rocArea({}, {1}), std::invalid_argument);
}

cv::Mat texture() {
  cv::Mat image(64, 96, CV_8UC3);
  cv::RNG generator(7);
  generator.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(30), cv::Scalar::all(220));
  cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
  return image;
}

TEST(QualityModelCalibrationTest, MultiScaleSimilarityOfAnImageWithItselfIsOne) {
  const cv::Mat image = texture();
  EXPECT_NEAR(multiScaleStructuralSimilarity(image, image), 1.0, 1e-12);
}

// On flat planes the contrast-structure terms are exactly 1 at every scale and the luminance
// term is the same everywhere, so only the coarsest scale's weight remains: the index is the
// luminance term raised to 0.1333. OpenCV's SSIM of the same planes is that luminance term up to
// its single-precision arithmetic.
TEST(QualityModelCalibrationTest,
     MultiScaleSimilarityOfFlatPlanesIsTheLuminanceTermToTheCoarsestWeight) {
  const cv::Mat dark(64, 96, CV_8UC3, cv::Scalar::all(100));
  const cv::Mat light(64, 96, CV_8UC3, cv::Scalar::all(140));
  const double c1 = (0.01 * 255.0) * (0.01 * 255.0);
  const double luminance = (2.0 * 100.0 * 140.0 + c1) / (100.0 * 100.0 + 140.0 * 140.0 + c1);
  const double index = multiScaleStructuralSimilarity(light, dark);
  EXPECT_NEAR(index, std::pow(luminance, 0.1333), 1e-12);
  const double ssim = cv::quality::QualitySSIM::compute(light, dark, cv::noArray())[0];
  EXPECT_NEAR(ssim, luminance, 1e-4);
}

// An inverted texture has negative structure terms, whose fractional powers do not exist: the
// index must be 0, not NaN.
TEST(QualityModelCalibrationTest, MultiScaleSimilarityOfAnInvertedTextureIsZero) {
  const cv::Mat image = texture();
  cv::Mat inverted;
  cv::bitwise_not(image, inverted);
  EXPECT_EQ(multiScaleStructuralSimilarity(inverted, image), 0.0);
}

TEST(QualityModelCalibrationTest, MultiScaleSimilarityFallsWithTheStrengthOfABlur) {
  const cv::Mat image = texture();
  double previous = 1.0;
  for (const double sigma : {0.8, 1.5, 3.0}) {
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(0, 0), sigma);
    const double similarity = multiScaleStructuralSimilarity(blurred, image);
    EXPECT_LT(similarity, previous) << sigma;
    previous = similarity;
  }
}

// The reference score keys on family and level together: the same level of two families, or two
// levels of one family, must not share a mean.
TEST(QualityModelCalibrationTest, LevelMeanScoresAverageTheReferenceTargetsOfEachFamilyAndLevel) {
  const std::vector<ScoredImage> reference = {
      {0, "", 0, 1.0, 0.0, 0.0},     {1, "", 0, 1.0, 0.0, 0.0},     {0, "blur", 1, 0.9, 0.0, 0.0},
      {1, "blur", 1, 0.7, 0.0, 0.0}, {0, "blur", 2, 0.5, 0.0, 0.0}, {0, "noise", 1, 0.4, 0.0, 0.0}};
  const std::vector<ScoredImage> images = {{2, "blur", 1, 0.6, 0.0, 0.0},
                                           {2, "noise", 1, 0.3, 0.0, 0.0},
                                           {2, "blur", 2, 0.2, 0.0, 0.0},
                                           {2, "", 0, 1.0, 0.0, 0.0}};
  const std::vector<double> scores = levelMeanScores(reference, images);
  ASSERT_EQ(scores.size(), 4U);
  EXPECT_DOUBLE_EQ(scores[0], 0.8);
  EXPECT_DOUBLE_EQ(scores[1], 0.4);
  EXPECT_DOUBLE_EQ(scores[2], 0.5);
  EXPECT_DOUBLE_EQ(scores[3], 1.0);
  EXPECT_THROW(levelMeanScores(reference, {{2, "noise", 2, 0.1, 0.0, 0.0}}), std::invalid_argument);
}

// Heads fitted from several seeds are written as one network, so the merged head must score
// exactly what the mean of their logits gives.
TEST(QualityModelCalibrationTest, MergedHeadScoresTheMeanLogitOfItsSeeds) {
  std::vector<std::vector<float>> features;
  std::vector<double> targets;
  std::vector<std::size_t> groups;
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>(i) / 11.0F;
    features.push_back({x, x * x, 1.0F - 0.5F * x});
    targets.push_back(0.95 - 0.7 * static_cast<double>(x));
    groups.push_back(static_cast<std::size_t>(i % 3));
  }
  HeadTraining training{3, 200, 0.5, 1e-3, 0.5, 4, 1};
  const QualityHead first = fitHead(features, targets, groups, training);
  training.seed = 5;
  const QualityHead second = fitHead(features, targets, groups, training);
  training.seed = 4;
  training.seedCount = 2;
  const QualityHead merged = fitHead(features, targets, groups, training);
  ASSERT_EQ(merged.hiddenCount, 6U);
  const auto logit = [](double score) { return std::log(score / (1.0 - score)); };
  for (const auto& row : features) {
    const double meanLogit = 0.5 * (logit(applyHead(first, row)) + logit(applyHead(second, row)));
    EXPECT_NEAR(logit(applyHead(merged, row)), meanLogit, 1e-5);
  }
  // Different seeds must give different heads, or the merge would hide a seed left unused.
  EXPECT_NE(applyHead(first, features.front()), applyHead(second, features.front()));
}

// The sigmoid learns the spread targets; the score must come back on the targets' own scale,
// or a target of 0.9 would read as about 0.55 with the exponent 0.35.
TEST(QualityModelCalibrationTest, SpreadTargetsAreScoredOnTheirOwnScale) {
  std::vector<std::vector<float>> features;
  std::vector<double> targets;
  std::vector<std::size_t> groups;
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>(i) / 11.0F;
    features.push_back({x});
    targets.push_back(0.99 - 0.4 * static_cast<double>(x));
    groups.push_back(static_cast<std::size_t>(i));
  }
  HeadTraining training{4, 3000, 0.5, 0.0, 0.0, 4, 1};
  training.targetExponent = 0.35;
  const QualityHead head = fitHead(features, targets, groups, training);
  EXPECT_FLOAT_EQ(head.scoreExponent, static_cast<float>(1.0 / 0.35));
  for (std::size_t i = 0; i < features.size(); ++i) {
    EXPECT_NEAR(applyHead(head, features[i]), targets[i], 0.03) << i;
  }
  training.targetExponent = 0.0;
  EXPECT_THROW(fitHead(features, targets, groups, training), std::invalid_argument);
  training.targetExponent = 0.35;
  targets.front() = 1.5;
  EXPECT_THROW(fitHead(features, targets, groups, training), std::invalid_argument);
}

// The written network folds the standardisation into its first layer and undoes the spread in
// its last nodes; what it scores must be what the fitted head scores on the same features, or
// the evaluation would describe another network than the one shipped.
TEST(QualityModelCalibrationTest, WrittenNetworkScoresLikeTheHead) {
  constexpr int width = 96;
  constexpr int height = 64;
  cv::Mat textured(height, width, CV_8UC3);
  cv::randu(textured, 0, 256);
  cv::GaussianBlur(textured, textured, cv::Size(0, 0), 1.5);
  const std::vector<cv::Mat> images = {
      textured, cv::Mat(height, width, CV_8UC3, cv::Scalar::all(128)), columnRamp(width, height)};
  auto featureNetwork = NetworkRunner::features(width, height);
  std::vector<std::vector<float>> planar;
  std::vector<std::vector<float>> features;
  for (const cv::Mat& image : images) {
    planar.push_back(toPlanarFloats(image));
    features.push_back(featureNetwork->run(planar.back()));
    ASSERT_EQ(features.back().size(), featureCount());
  }
  // Centred on the first image, so that every image lands where tanh and the sigmoid still bend.
  QualityHead head;
  head.hiddenCount = 3;
  head.scoreExponent = 2.0F;
  head.outputBias = 0.4F;
  for (std::size_t f = 0; f < featureCount(); ++f) {
    head.featureMean.push_back(features.front()[f] - 0.3F);
    head.featureScale.push_back(1.0F + 0.5F * static_cast<float>(f % 4));
  }
  for (std::size_t i = 0; i < head.hiddenCount * featureCount(); ++i) {
    head.hiddenWeights.push_back(0.15F * std::sin(static_cast<float>(i)));
  }
  head.hiddenBias = {0.1F, -0.2F, 0.05F};
  head.outputWeights = {0.9F, -0.6F, 0.7F};

  const vyr::test::TemporaryFolder folder;
  const std::string definition = (folder.get() / "quality.xml").string();
  const std::string weights = (folder.get() / "quality.bin").string();
  // Two cause heads: the score's own head unspread, and one with the output's sign flipped, so a
  // swapped or shared cause head is caught.
  QualityHead firstCause = head;
  firstCause.scoreExponent = 1.0F;
  QualityHead secondCause = firstCause;
  for (float& weight : secondCause.outputWeights) {
    weight = -weight;
  }
  writeQualityNetwork(definition.c_str(), weights.c_str(), width, height, head,
                      {firstCause, secondCause});
  auto written = NetworkRunner::read(definition.c_str(), weights.c_str());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::vector<float> outputs = written->run(planar[i]);
    ASSERT_EQ(outputs.size(), 3U);
    EXPECT_NEAR(outputs[0], applyHead(head, features[i]), 1e-5) << i;
    EXPECT_NEAR(outputs[1], applyHead(firstCause, features[i]), 1e-5) << i;
    EXPECT_NEAR(outputs[2], applyHead(secondCause, features[i]), 1e-5) << i;
  }
  // The unspread score of the same head differs, so the check above sees the exponent.
  QualityHead unspread = head;
  unspread.scoreExponent = 1.0F;
  EXPECT_GT(std::abs(applyHead(unspread, features.front()) - applyHead(head, features.front())),
            0.05);

  head.scoreExponent = 0.0F;
  EXPECT_THROW(writeQualityNetwork(definition.c_str(), weights.c_str(), width, height, head, {}),
               std::invalid_argument);
}

// With pretrained features the written network holds their network too, fed by its own input:
// it scores like the head on the network's own features followed by the pretrained ones.
TEST(QualityModelCalibrationTest, WrittenNetworkHoldsThePretrainedFeatures) {
  constexpr int width = 96;
  constexpr int height = 64;
  const vyr::test::TemporaryFolder folder;
  // Two pretrained "features": the mean red value over 255, and twice the mean blue one.
  const auto red = vyr::test::writeChannelMeanNetwork(folder.get().string(), "red", width, height,
                                                      2, 1.0F / 255.0F, "features");
  auto pretrained = NetworkRunner::read(red.description.c_str(), red.weights.c_str());
  cv::Mat textured(height, width, CV_8UC3);
  cv::randu(textured, 0, 256);
  const std::vector<cv::Mat> images = {textured, columnRamp(width, height),
                                       cv::Mat(height, width, CV_8UC3, cv::Scalar(10, 60, 240))};
  auto featureNetwork = NetworkRunner::features(width, height);
  std::vector<std::vector<float>> planar;
  std::vector<std::vector<float>> features;
  for (const cv::Mat& image : images) {
    planar.push_back(toPlanarFloats(image));
    features.push_back(featureNetwork->run(planar.back()));
    const std::vector<float> extra = pretrained->run(planar.back());
    features.back().insert(features.back().end(), extra.begin(), extra.end());
  }
  const std::size_t count = featureCount() + 1;
  QualityHead head;
  head.hiddenCount = 2;
  head.scoreExponent = 1.5F;
  for (std::size_t f = 0; f < count; ++f) {
    head.featureMean.push_back(features.front()[f] - 0.2F);
    head.featureScale.push_back(1.0F + 0.25F * static_cast<float>(f % 3));
  }
  for (std::size_t i = 0; i < head.hiddenCount * count; ++i) {
    head.hiddenWeights.push_back(0.1F * std::cos(static_cast<float>(i)));
  }
  // The pretrained feature weighs most, so that leaving it out would show.
  head.hiddenWeights[count - 1] = 2.0F;
  head.hiddenBias = {0.1F, -0.1F};
  head.outputWeights = {1.2F, -0.5F};

  const std::string definition = (folder.get() / "quality.xml").string();
  const std::string weights = (folder.get() / "quality.bin").string();
  writeQualityNetwork(definition.c_str(), weights.c_str(), width, height, head, {head},
                      red.description);
  auto written = NetworkRunner::read(definition.c_str(), weights.c_str());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::vector<float> outputs = written->run(planar[i]);
    ASSERT_EQ(outputs.size(), 2U);
    EXPECT_NEAR(outputs[0], applyHead(head, features[i]), 1e-5) << i;
  }
  // A head sized for the network's own features alone does not fit.
  QualityHead own = head;
  own.featureMean.pop_back();
  own.featureScale.pop_back();
  own.hiddenWeights.resize(own.hiddenCount * featureCount());
  EXPECT_THROW(writeQualityNetwork(definition.c_str(), weights.c_str(), width, height, own, {},
                                   red.description),
               std::invalid_argument);
}

// The builder's cause list names the causes of the committed default network, in its order and
// with its tag nodes, so that a network it builds reports the causes the host knows; the
// thresholds are each network's own, calibrated with it.
TEST(QualityModelCalibrationTest, WritesTheCausesOfTheDefaultNetworkInItsOrder) {
  const vyr::test::TemporaryFolder folder;
  const std::filesystem::path list = writeCauseList(folder.get() / "image-quality.xml");
  EXPECT_EQ(list, folder.get() / "image-quality.causes.json");
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream stream(file);
    return nlohmann::json::parse(stream);
  };
  const nlohmann::json written = read(list);
  const nlohmann::json committed =
      read(std::string(VYR_SOURCE_DIR) + "/models/image-quality.causes.json");
  EXPECT_EQ(written.at("layer"), committed.at("layer"));
  ASSERT_EQ(written.at("causes").size(), committed.at("causes").size());
  for (std::size_t cause = 0; cause < written.at("causes").size(); ++cause) {
    EXPECT_EQ(written["causes"][cause].at("name"), committed["causes"][cause].at("name"));
    EXPECT_EQ(written["causes"][cause].at("tagIndex"), committed["causes"][cause].at("tagIndex"));
  }
}

}  // namespace
