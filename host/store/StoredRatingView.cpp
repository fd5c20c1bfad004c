/*
 * Checks that a rated file is unchanged, decodes it again, adds its thumbnail and works out the
 * part of the image that the network was given. The constructor derives the input size, the
 * decoding size and two identities once from the configuration; show and networkWindow only read
 * them afterwards, and each window is worked out with an ImageWrapper of its own. The decoded
 * image passes from show to networkWindow, whose result depends on its size, so a change to the
 * decoding size also moves the window.
 */
#include "StoredRatingView.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/misc/ResizePrimitives.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>

#include "IncrementalRating.hpp"
#include "RaterIdentity.hpp"
#include "decode/ImageDecoder.hpp"
#include "rating/QualityRater.hpp"
#include "rating/networks/NetworkWindow.hpp"

namespace vyr::host {

namespace {

cv::Size landscapeInputOf(const HostConfiguration& configuration) {
  const auto network = std::find_if(configuration.networks.begin(), configuration.networks.end(),
                                    [&](const NetworkConfiguration& candidate) {
                                      return candidate.name == configuration.landscapeNetwork;
                                    });
  return {static_cast<int>(network->inputWidth), static_cast<int>(network->inputHeight)};
}

}  // namespace

StoredRatingView::StoredRatingView(const HostConfiguration& configuration)
    : faceSegmenter(configuration.faceSegmenter),
      landscapeInput(landscapeInputOf(configuration)),
      leastSize(leastImageSizeFor(configuration)),
      identityWithFaces(raterIdentity(configuration, true)),
      identityWithoutFaces(raterIdentity(configuration, false)) {}

Rating StoredRatingView::show(const StoredRating& stored, ThumbnailsByFile& thumbnails) const {
  const std::optional<FileState> state = fileState(stored.path);
  if (!state) {
    throw std::runtime_error("the file is no longer there");
  }
  // A file merely given a new modification time counts as changed, since the fingerprint is not
  // compared.
  if (state->size != stored.file.size ||
      state->modifiedNanoseconds != stored.file.modifiedNanoseconds) {
    throw std::runtime_error("the file has changed since it was rated");
  }
  // The checks come first, so a missing or changed file leaves no thumbnail behind.
  const cv::Mat image = decodeImage(stored.path, leastSize);
  thumbnails.add(stored.path, makeThumbnail(image));
  // A copy, since `stored` stays as it was loaded; only the window is set on it.
  Rating rating = stored.rating;
  rating.networkWindow = networkWindow(stored, image);
  return rating;
}

std::optional<cv::Rect2f> StoredRatingView::networkWindow(const StoredRating& stored,
                                                          const cv::Mat& image) const {
  // Other networks or settings may have had another input, and decoded the image at another
  // size.
  if (stored.network != identityWithFaces && stored.network != identityWithoutFaces) {
    return std::nullopt;
  }
  algorithms::misc::ImageWrapper wrapper(image);
  const cv::Size target = algorithms::tagging::qualityNetworkInputSize(
      landscapeInput, wrapper.getOriginalAspectRatio());
  // The size of the tagger's cover resize, without making it.
  const cv::Size cover(algorithms::misc::resizedSize(
      image.size(), target, algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER));
  if (!stored.rating.faces) {
    // Without faces reported none were searched for: the window was centred.
    return relativeNetworkWindow(cover, target, {0.5F, 0.5F});
  }
  // An empty list also comes here: no region is added then, and qualityFaceCentre settles the
  // centre without one. The regions carry the same segmenter name that it is given below.
  int index = 0;
  for (const FaceReport& face : *stored.rating.faces) {
    wrapper.addImageRegion(std::make_shared<algorithms::segmentation::FaceImageRegion>(
        faceSegmenter, index++, wrapper.getNextGlobalIndex(),
        std::make_pair(face.box.x, face.box.y), face.box.width, face.box.height,
        algorithms::segmentation::RegionType::FACE_4));
  }
  return relativeNetworkWindow(cover, target,
                               algorithms::tagging::qualityFaceCentre(wrapper, faceSegmenter));
}

}  // namespace vyr::host
