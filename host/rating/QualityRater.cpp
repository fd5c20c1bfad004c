#include "QualityRater.hpp"

#include "DetailWindows.hpp"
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
                          const std::function<void(const cv::Mat&)>& seeCover,
                          const FullResolutionSource* fullResolution) const {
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
  // Without faces reported none are searched for: the tagger's window is then centred and the
  // subject's window placed as for a photograph without faces, which is the price of the saving.
  std::vector<FaceReport> faces;
  if (options.reportFaces) {
    faces = faceSegmenter.segment(wrapper, searchImage);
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
    }
  }
  std::vector<std::pair<unsigned int, float>> causeTags = taggerCauseTags(rating.causes);
  if (detailNetwork) {
    const FullResolutionSource decoded(fullResolution == nullptr ? image : cv::Mat());
    if (auto combination = rateDetail(
            cover.image, faces, fullResolution == nullptr ? decoded : *fullResolution, rating)) {
      causeTags = std::move(combination->causeTags);
    }
  }
  std::vector<std::pair<unsigned int, float>> band;
  algorithms::utility::assignIndexFromBounds(
      rating.score, configuration.lowQuality.threshold, configuration.highQuality.threshold,
      configuration.lowQuality.tagIndex, configuration.highQuality.tagIndex, band);
  band.insert(band.end(), causeTags.begin(), causeTags.end());
  algorithms::utility::assignTags(band, qualityTags, rating.tags);
  tagClosedEyes(rating);
  rating.networkWindow = networkWindowOf(cover, wrapper);
  if (seeCover) {
    seeCover(cover.image);
  }
  return rating;
}

// The tag of each cause whose strength lies above its threshold, with how far above.
std::vector<std::pair<unsigned int, float>> QualityRater::taggerCauseTags(
    const std::vector<CauseStrength>& causes) const {
  std::vector<std::pair<unsigned int, float>> tags;
  for (std::size_t cause = 0; cause < causes.size(); ++cause) {
    const CauseTag& tag = configuration.causes->tags[cause];
    // No lower band: a strength is never below 0, so only the upper bound can assign.
    algorithms::utility::assignIndexFromBounds(causes[cause].strength, 0.0F, tag.threshold,
                                               tag.tagIndex, tag.tagIndex, tags);
  }
  return tags;
}

// The detail network rates windows of the photograph at its full resolution: the first on the
// largest face or else where the cover resize shows most detail, the others at the next most
// detailed places; the reported score and causes combine its ratings with the tagger's. A
// photograph smaller than the window keeps the tagger's rating.
std::optional<DetailCombination> QualityRater::rateDetail(
    const cv::Mat& cover, const std::vector<FaceReport>& faces,
    const FullResolutionSource& fullResolution, Rating& rating) const {
  const cv::Size full = fullResolution.size();
  if (full.width < detailInput.width || full.height < detailInput.height) {
    return std::nullopt;
  }
  const cv::Size2f size(static_cast<float>(full.width), static_cast<float>(full.height));
  std::optional<cv::Point2f> centre;
  std::optional<cv::Rect2f> face;
  for (const FaceReport& candidate : faces) {
    if (!face || candidate.box.area() > face->area()) {
      face = candidate.box;
      centre = cv::Point2f((face->x + face->width / 2.0F) * size.width,
                           (face->y + face->height / 2.0F) * size.height);
    }
  }
  const std::vector<cv::Rect> windows =
      placeDetailWindows(cover, full, detailInput, centre, configuration.detailNetwork->windows);
  const std::vector<cv::Mat> pixels = fullResolution.cut(windows);
  std::vector<DetailWindow> rated;
  for (std::size_t index = 0; index < windows.size(); ++index) {
    DetailWindow window = rateDetailWindow(pixels[index]);
    const cv::Rect& box = windows[index];
    window.box = {static_cast<float>(box.x) / size.width, static_cast<float>(box.y) / size.height,
                  static_cast<float>(box.width) / size.width,
                  static_cast<float>(box.height) / size.height};
    rated.push_back(std::move(window));
  }
  static const std::vector<CauseTag> NO_CAUSES;
  DetailCombination combination = combineWithDetail(
      rating.score, rating.causes, configuration.causes ? configuration.causes->tags : NO_CAUSES,
      rated, *configuration.detailNetwork, configuration.highQuality.threshold);
  const float whole = rating.score;
  rating.score = combination.score;
  // The tagger's node reports the rating the host reports.
  rating.tags.front().score = rating.score;
  rating.subject = face ? *face : rated.front().box;
  rating.detail = DetailRating{combination.detailScore, whole, rated.front().box, std::move(rated),
                               combination.detailCauses};
  return combination;
}

// One window's score and, when the network states them, its causes, checked like the tagger's.
DetailWindow QualityRater::rateDetailWindow(const cv::Mat& pixels) const {
  cv::Mat input;
  if (pixels.channels() == 1) {
    cv::cvtColor(pixels, input, cv::COLOR_GRAY2BGR);
  } else {
    input = pixels;
  }
  const auto& detailCauses = configuration.detailNetwork->causes;
  std::vector<std::string> layers{DETAIL_SCORE_LAYER};
  if (detailCauses) {
    layers.push_back(detailCauses->layer);
  }
  const auto outputs = detailNetwork->forward(algorithms::neural_net_interface::InputData(input),
                                              layers, boost::none);
  const auto values = outputs.at(DETAIL_SCORE_LAYER)->flatten();
  DetailWindow window;
  window.score = values.empty() || values.front().empty() ? std::numeric_limits<float>::quiet_NaN()
                                                          : values.front().front();
  if (!(window.score >= 0.0F && window.score <= 1.0F)) {
    throw std::runtime_error("the detail network answered " + describe(window.score) +
                             ", not a rating from 0 to 1");
  }
  if (!detailCauses) {
    return window;
  }
  const auto strengths = outputs.at(detailCauses->layer)->flatten();
  const std::vector<float> flat = strengths.empty() ? std::vector<float>() : strengths.front();
  if (flat.size() != detailCauses->tags.size()) {
    throw std::runtime_error("the detail network answered " + std::to_string(flat.size()) +
                             " cause strengths, not " + std::to_string(detailCauses->tags.size()));
  }
  for (std::size_t cause = 0; cause < flat.size(); ++cause) {
    if (!(flat[cause] >= 0.0F && flat[cause] <= 1.0F)) {
      throw std::runtime_error("the detail network answered " + describe(flat[cause]) +
                               " for the cause \"" + detailCauses->tags[cause].name +
                               "\", not a strength from 0 to 1");
    }
    window.causes.push_back({detailCauses->tags[cause].name, flat[cause]});
  }
  return window;
}

unsigned int QualityRater::detailWindowCount() const {
  return configuration.detailNetwork ? configuration.detailNetwork->windows : 0;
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
  if (!options.reportFaces) {
    // No detector is loaded for a search that never runs.
  } else if (configuration.faceDetector == FaceDetectorKind::HAAR) {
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
