#include "QualityRater.hpp"

#include "faces/HaarFaceDetection.hpp"
#include "faces/HaarFaceDetector.hpp"
#include "faces/NeuralFaceDetector.hpp"
#include "rating/networks/HostNetworks.hpp"
#include "rating/networks/NetworkWindow.hpp"
#include "rating/networks/QualityCauses.hpp"

#include <opencv2/imgproc.hpp>
#include <vyr/algorithms/misc/ResizePrimitives.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>
#include <vyr/algorithms/utility/TagAssignment.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vyr::host {

namespace {

// How much larger than a network's input a reduced image stays, so that the cover resize
// still averages at least 2 x 2 pixels into each input pixel, as it does from a full-size
// photograph; with 1.5 scores moved by up to 0.02, with 2 by at most 0.003.
constexpr double RESIZE_MARGIN = 2.0;

// The neural detector sees at most 192 pixels, but the face mesh network's cut-outs of
// 192 pixels come from the decoded image: small faces in it keep detail from this size up.
constexpr int LEAST_FACE_SEARCH_SIDE = 400;

// The face detection network sees at most 192 pixels: a cover of twice that still averages
// at least 2 x 2 of its pixels into each of the network's, as the original would.
constexpr int LEAST_COVER_SEARCHED = 384;

// The network sees a window of its input's shape cut from the middle of the cover resize; beyond
// this ratio of the longer to the shorter side the window shows less than a tenth of the image,
// and the cover of a sliver would take memory without bound.
constexpr double MAXIMUM_ASPECT_RATIO = 16.0;

void checkAspectRatio(const cv::Mat& image) {
  const int longer = std::max(image.cols, image.rows);
  const int shorter = std::min(image.cols, image.rows);
  const double ratio = static_cast<double>(longer) / shorter;
  if (!(ratio <= MAXIMUM_ASPECT_RATIO)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "has an aspect ratio of %.1f:1 (%d x %d), beyond the %.0f:1 that can be rated",
                  ratio, image.cols, image.rows, MAXIMUM_ASPECT_RATIO);
    throw std::runtime_error(text);
  }
}

// The value as written in the error: NaN and infinities by name, numbers as the network gave them.
std::string describe(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

Rating QualityRater::rate(const cv::Mat& image, FaceSegmenter& faceSegmenter,
                          const std::function<void(const cv::Mat&)>& seeCover) const {
  checkAspectRatio(image);
  algorithms::misc::ImageWrapper wrapper(image);
  entireImageSegmenter.segment(wrapper);
  Rating rating;
  // The tagger reads the faces only when it cuts a window out of its cover resize, which it
  // does unless the resize already has the network's size.
  const TaggerCover cover = taggerCover(wrapper);
  // The network detector searches the cover resize when it is large enough, which saves a
  // reduction of its own; the cascade keeps its own reduction of the original.
  const bool coverServes = configuration.faceDetector == FaceDetectorKind::NEURAL &&
                           std::max(cover.image.cols, cover.image.rows) >= LEAST_COVER_SEARCHED;
  const cv::Mat& searchImage = coverServes ? cover.image : wrapper.getOriginal(0);
  // The detail window is placed on the largest face, so with a detail network the faces are
  // searched for whether or not they are reported.
  std::vector<FaceReport> faces;
  if (options.reportFaces || configuration.detailNetwork || cover.image.cols > cover.target.width ||
      cover.image.rows > cover.target.height) {
    faces = faceSegmenter.segment(wrapper, searchImage);
  }
  if (options.reportFaces) {
    rating.faces = faces;
  }
  const CauseLayerCapture causeLayer;
  const auto results = tagger->annotate(wrapper);
  if (results.size() != 1 || results.front().annotations.empty()) {
    throw std::runtime_error("the tagger gave no rating");
  }
  rating.tags = results.front().annotations;
  // The tagger reports the rated node first, with the network's raw score.
  rating.score = rating.tags.front().score;
  // The tagger passes on whatever the network answers; a rating is a value from 0 to 1.
  if (!(rating.score >= 0.0F && rating.score <= 1.0F)) {
    throw std::runtime_error("the network answered " + describe(rating.score) +
                             ", not a rating from 0 to 1");
  }
  if (detailNetwork) {
    rateDetail(image, cover.image, faces, rating);
  }
  std::vector<std::pair<unsigned int, float>> band;
  algorithms::utility::assignIndexFromBounds(
      rating.score, configuration.lowQuality.threshold, configuration.highQuality.threshold,
      configuration.lowQuality.tagIndex, configuration.highQuality.tagIndex, band);
  if (configuration.causes) {
    const auto& causes = configuration.causes->tags;
    const std::vector<float> strengths =
        causeLayer.strengths(configuration.causes->layer, causes.size());
    for (std::size_t cause = 0; cause < causes.size(); ++cause) {
      // Like the score, a strength outside 0 to 1 is no strength, and is never reported.
      if (!(strengths[cause] >= 0.0F && strengths[cause] <= 1.0F)) {
        throw std::runtime_error("the network answered " + describe(strengths[cause]) +
                                 " for the cause \"" + causes[cause].name +
                                 "\", not a strength from 0 to 1");
      }
      rating.causes.push_back({causes[cause].name, strengths[cause]});
      // No lower band: a strength is never below 0, so only the upper bound can assign.
      algorithms::utility::assignIndexFromBounds(strengths[cause], 0.0F, causes[cause].threshold,
                                                 causes[cause].tagIndex, causes[cause].tagIndex,
                                                 band);
    }
  }
  algorithms::utility::assignTags(band, qualityTags, rating.tags);
  tagClosedEyes(rating);
  rating.networkWindow = networkWindowOf(cover, wrapper);
  if (seeCover) {
    seeCover(cover.image);
  }
  return rating;
}

// The detail network rates a window of the decoded image at its own resolution, on the largest
// face or else where the cover resize shows most detail; the reported score mixes its score into
// the tagger's. An image smaller than the window keeps the tagger's score.
void QualityRater::rateDetail(const cv::Mat& image, const cv::Mat& cover,
                              const std::vector<FaceReport>& faces, Rating& rating) const {
  if (image.cols < detailInput.width || image.rows < detailInput.height) {
    return;
  }
  const cv::Size2f size(static_cast<float>(image.cols), static_cast<float>(image.rows));
  std::optional<cv::Point2f> subject;
  float largestArea = 0.0F;
  for (const FaceReport& face : faces) {
    if (face.box.area() > largestArea) {
      largestArea = face.box.area();
      subject = cv::Point2f((face.box.x + face.box.width / 2.0F) * size.width,
                            (face.box.y + face.box.height / 2.0F) * size.height);
    }
  }
  const cv::Rect window =
      algorithms::tagging::qualityDetailWindow(cover, image.size(), detailInput, subject);
  cv::Mat input;
  if (image.channels() == 1) {
    cv::cvtColor(image(window), input, cv::COLOR_GRAY2BGR);
  } else {
    input = image(window).clone();
  }
  const auto outputs = detailNetwork->forward(algorithms::neural_net_interface::InputData(input),
                                              {DETAIL_SCORE_LAYER}, boost::none);
  const auto values = outputs.at(DETAIL_SCORE_LAYER)->flatten();
  const float detail = values.empty() || values.front().empty()
                           ? std::numeric_limits<float>::quiet_NaN()
                           : values.front().front();
  if (!(detail >= 0.0F && detail <= 1.0F)) {
    throw std::runtime_error("the detail network answered " + describe(detail) +
                             ", not a rating from 0 to 1");
  }
  const float share = configuration.detailNetwork->share;
  const float whole = rating.score;
  rating.score = (1.0F - share) * whole + share * detail;
  // The tagger's node reports the rating the host reports.
  rating.tags.front().score = rating.score;
  rating.detail = DetailRating{
      detail,
      whole,
      {static_cast<float>(window.x) / size.width, static_cast<float>(window.y) / size.height,
       static_cast<float>(window.width) / size.width,
       static_cast<float>(window.height) / size.height}};
}

// The tagger's own rule, applied to the cover resize it cut its window from.
cv::Rect2f QualityRater::networkWindowOf(const TaggerCover& cover,
                                         const algorithms::misc::ImageWrapper& wrapper) const {
  return relativeNetworkWindow(
      cover.image.size(), cover.target,
      algorithms::tagging::qualityFaceCentre(wrapper, configuration.faceSegmenter));
}

// The tagger's cover resize, asked for exactly as the tagger asks for it, so that the tagger
// takes it from the wrapper's cache and the face search costs no resize of its own.
QualityRater::TaggerCover QualityRater::taggerCover(algorithms::misc::ImageWrapper& wrapper) const {
  const cv::Size target = algorithms::tagging::qualityNetworkInputSize(
      landscapeInput, wrapper.getOriginalAspectRatio());
  const cv::Mat image = wrapper.getImage(
      static_cast<unsigned int>(target.width), static_cast<unsigned int>(target.height),
      algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER,
      algorithms::misc::ResizeSource::FROM_CACHE, algorithms::misc::ColorSpace::BGR, true);
  return {image, target};
}

void QualityRater::tagClosedEyes(Rating& rating) const {
  if (!rating.faces || configuration.faceDetector != FaceDetectorKind::NEURAL) {
    return;
  }
  const float threshold = configuration.eyesClosed.threshold;
  float strongest = 0.0F;
  for (FaceReport& face : *rating.faces) {
    if (!face.eyes) {
      continue;
    }
    const float opener = std::max(face.eyes->right, face.eyes->left);
    face.eyesClosed = opener < threshold;
    if (*face.eyesClosed) {
      strongest = std::max(strongest, (threshold - opener) / threshold);
    }
  }
  if (strongest > 0.0F) {
    algorithms::utility::assignTags({{configuration.eyesClosed.tagIndex, strongest}}, qualityTags,
                                    rating.tags);
  }
}

std::unique_ptr<FaceSegmenter> QualityRater::makeFaceSegmenter() const {
  std::unique_ptr<FaceDetector> detector;
  if (configuration.faceDetector == FaceDetectorKind::HAAR) {
    detector = loadHaarFaceDetector(configuration.faceCascadeFile.string());
  } else {
    detector = std::make_unique<NeuralFaceDetector>(faceDetectionNetwork);
  }
  return std::make_unique<FaceSegmenter>(configuration.faceSegmenter, std::move(detector),
                                         eyeMeter.get());
}

cv::Size QualityRater::leastImageSize() const { return leastImageSizeFor(configuration); }

cv::Size leastImageSizeFor(const HostConfiguration& configuration) {
  int longer = configuration.faceDetector == FaceDetectorKind::HAAR
                   ? HaarFaceDetector::REDUCED_LONGER_SIDE
                   : LEAST_FACE_SEARCH_SIDE;
  int shorter = 0;
  for (const NetworkConfiguration& network : configuration.networks) {
    const auto sides = std::minmax(network.inputWidth, network.inputHeight);
    longer = std::max(longer, static_cast<int>(std::ceil(RESIZE_MARGIN * sides.second)));
    shorter = std::max(shorter, static_cast<int>(std::ceil(RESIZE_MARGIN * sides.first)));
  }
  return {longer, shorter};
}

}  // namespace vyr::host
