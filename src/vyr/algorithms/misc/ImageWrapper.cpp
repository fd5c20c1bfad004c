/*
 * Holds one original image together with the resized and recoloured copies made from it and the
 * regions attached to it. Requests given as a smallest or largest side are first turned into a
 * width and height from the original's proportions, then take the same path as exact sizes. That
 * path rejects zero sizes, looks for a matching copy and otherwise resizes the original or a
 * larger copy, converts the colour and appends the result to the cache. Matrices handed out share
 * their pixels with the cache or the original, so writing into one changes what later callers
 * receive.
 */
#include <vyr/algorithms/misc/ImageWrapper.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include <vyr/algorithms/misc/ResizePrimitives.hpp>
#include <vyr/algorithms/segmentation/ImageRegion.hpp>
#include <vyr/error_handling/AlgorithmsException.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::misc {

namespace {

constexpr error_handling::UnitErrors ERRORS{"ImageWrapper: "};

using error_handling::AlgorithmsException;
using error_handling::AlgorithmsStatusCodes;

constexpr std::int32_t FIRST_GLOBAL_INDEX = 10001;
constexpr double PANORAMA_ASPECT_RATIO = 2.0;

ColorSpace colorSpaceOf(const cv::Mat& image) {
  // Three channels are taken to be in BGR order, since the matrix type cannot tell RGB apart. A
  // default-constructed empty matrix has type CV_8UC1 and so passes as grey.
  switch (image.type()) {
    case CV_8UC1:
      return ColorSpace::GRAY;
    case CV_8UC3:
      return ColorSpace::BGR;
    default:
      throw ERRORS.runtimeError("Unsupported image type!");
  }
}

[[noreturn]] void throwTooSmall(const std::string& text) {
  throw AlgorithmsException(AlgorithmsStatusCodes::IMAGE_TOO_SMALL, ERRORS.message(text));
}

[[noreturn]] void throwTooSmallWithSize(const cv::Mat& original) {
  throwTooSmall("Image is too small (" + std::to_string(original.cols) + " x " +
                std::to_string(original.rows) + ").");
}

// A side length computed in single precision, truncated towards zero. A value beyond what an
// unsigned 32-bit side can hold, or the NaN an empty image gives, has no such conversion, so it
// is rejected instead.
unsigned int truncatedSide(float length) {
  // This is 2 to the power 32, which float holds exactly, whereas 4294967295 would itself round up
  // to it. The negated comparison also catches NaN, which is not less than anything.
  constexpr float FIRST_UNREPRESENTABLE = 4294967296.0f;
  if (!(length < FIRST_UNREPRESENTABLE)) {
    throw AlgorithmsException(AlgorithmsStatusCodes::GENERAL_ERROR,
                              ERRORS.message("Requested size is out of range!"));
  }
  return static_cast<unsigned int>(length);
}

// A computed side as a whole number; far beyond what an integer type holds for absurd requests.
std::string wholeNumber(double value) {
  char text[64];
  // Text longer than the buffer is cut off at 63 characters and still terminated.
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The cvtColor code from one supported colour space to another; -1 when they are equal.
int conversionCode(ColorSpace from, ColorSpace to) {
  if (to != ColorSpace::BGR && to != ColorSpace::RGB && to != ColorSpace::GRAY) {
    throw ERRORS.runtimeError("Unsupported destination color space!");
  }
  if (from == to) {
    return -1;
  }
  // Equal spaces and unsupported targets are gone by now, so each branch has two targets left and
  // one conditional tells them apart.
  switch (from) {
    case ColorSpace::BGR:
      return to == ColorSpace::RGB ? cv::COLOR_BGR2RGB : cv::COLOR_BGR2GRAY;
    case ColorSpace::RGB:
      return to == ColorSpace::BGR ? cv::COLOR_RGB2BGR : cv::COLOR_RGB2GRAY;
    // GRAY is the case meant here: convertColorSpace turns away NONE and the values beyond GRAY
    // before it calls.
    default:
      return to == ColorSpace::BGR ? cv::COLOR_GRAY2BGR : cv::COLOR_GRAY2RGB;
  }
}

// Cached and requested images of the same shape class: the integer quotient height / width is
// 0 for every landscape size, so a landscape copy never serves a portrait request.
bool sameShapeClass(const ResizedImage& entry, unsigned int width, unsigned int height) {
  // Portrait sizes are split further by the quotient: 600 x 800 gives 1 and 600 x 1200 gives 2, so
  // neither serves the other. A square also gives 1.
  return height / width == entry.height / entry.width;
}

bool usableAsSource(const ResizedImage& entry, unsigned int width, unsigned int height) {
  // The width test comes first and, as getImage has rejected a zero width, it also keeps the
  // division by entry.width away from zero. An upscaled copy can still be an exact match, but is
  // not used to make further copies.
  return entry.width >= width && !entry.upscaled && entry.height >= height &&
         sameShapeClass(entry, width, height);
}

}  // namespace

ResizedImage::ResizedImage(const cv::Mat& image, std::uint32_t width, std::uint32_t height,
                           ResizeMethod resizeMethod, ResizeSource resizeSource,
                           ColorSpace colorSpace, bool upscaled)
    : image(image),
      width(width),
      height(height),
      resizeMethod(resizeMethod),
      resizeSource(resizeSource),
      colorSpace(colorSpace),
      upscaled(upscaled) {}

// No pixels are copied, so the original stays shared with the caller's image. A type that
// colorSpaceOf does not support makes the construction throw.
ImageWrapper::ImageWrapper(const cv::Mat& image)
    : original(image),
      originalColorSpace(colorSpaceOf(image)),
      nextGlobalIndex(FIRST_GLOBAL_INDEX) {}

ImageWrapper::~ImageWrapper() = default;

cv::Mat ImageWrapper::getOriginal(unsigned int minimumSide) const {
  requireOriginalAtLeast(minimumSide, minimumSide);
  return original;
}

cv::Mat ImageWrapper::getOriginal(ColorSpace colorSpace, unsigned int minimumSide) {
  requireOriginalAtLeast(minimumSide, minimumSide);
  // NONE asks for whatever colour space the original has, so no copy is needed.
  if (colorSpace == ColorSpace::NONE || colorSpace == originalColorSpace) {
    return original;
  }
  // The converted copy is cached at full size, so a second request for the same colour space finds
  // it. Upscaling can stay forbidden because the target is the original's own size.
  return getImage(static_cast<unsigned int>(original.cols),
                  static_cast<unsigned int>(original.rows), ResizeMethod::PLAIN,
                  ResizeSource::FROM_ORIGINAL, colorSpace, false);
}

cv::Mat ImageWrapper::getImage(unsigned int width, unsigned int height, ResizeMethod method,
                               ResizeSource source, ColorSpace colorSpace, bool allowUpscaling) {
  // The candidate search divides by the requested width; the resize library rejects a zero
  // target only after the cache has been searched.
  if (width == 0 || height == 0) {
    throw AlgorithmsException(AlgorithmsStatusCodes::GENERAL_ERROR,
                              ERRORS.message("Requested width and height must be > 0!"));
  }
  // Both sides must fit: from a 1000 x 500 original, 400 x 600 is refused although it has fewer
  // pixels.
  if (!allowUpscaling) {
    requireOriginalAtLeast(width, height);
  }
  if (source == ResizeSource::FROM_ORIGINAL) {
    return findOrMakeFromOriginal(width, height, method, colorSpace);
  }
  return findOrMakeFromCache(width, height, method, colorSpace, allowUpscaling);
}

void ImageWrapper::requireOriginalAtLeast(unsigned int width, unsigned int height) const {
  if (static_cast<unsigned int>(original.cols) < width ||
      static_cast<unsigned int>(original.rows) < height) {
    throwTooSmall("Image is too small.");
  }
}

// Copies made from the original are matched by size and colour space alone: whatever method
// made them is accepted.
cv::Mat ImageWrapper::findOrMakeFromOriginal(unsigned int width, unsigned int height,
                                             ResizeMethod method, ColorSpace colorSpace) {
  const auto hit =
      std::find_if(resizedImages.begin(), resizedImages.end(), [&](const ResizedImage& entry) {
        return entry.resizeSource == ResizeSource::FROM_ORIGINAL && entry.width == width &&
               entry.height == height && entry.colorSpace == colorSpace;
      });
  if (hit != resizedImages.end()) {
    return hit->image;
  }
  return makeFromOriginal(width, height, method, colorSpace);
}

cv::Mat ImageWrapper::findOrMakeFromCache(unsigned int width, unsigned int height,
                                          ResizeMethod method, ColorSpace colorSpace,
                                          bool allowUpscaling) {
  // Position of a larger copy to scale down from, in case the loop finds no exact match. An exact
  // match ends the search at once.
  std::optional<std::size_t> best;
  for (std::size_t index = 0; index < resizedImages.size(); ++index) {
    const ResizedImage& entry = resizedImages[index];
    // Copies made for callers that allowed upscaling stay in the cache, so they must be kept from
    // callers that did not.
    if (entry.upscaled && !allowUpscaling) {
      continue;
    }
    if (!isResizeMethodCompatible(entry.resizeMethod, method)) {
      continue;
    }
    // A grey image cannot give colour.
    if (colorSpace != ColorSpace::NONE && colorSpace != ColorSpace::GRAY &&
        entry.colorSpace == ColorSpace::GRAY) {
      continue;
    }
    // NONE accepts the entry in whatever colour space it has, grey included.
    if (entry.width == width && entry.height == height &&
        (colorSpace == ColorSpace::NONE || colorSpace == entry.colorSpace)) {
      return entry.image;
    }
    // One shorter side is enough to replace the current best: after 800 x 600, an entry of 700 x
    // 650 takes over, and the other way round as well. For such mixed pairs the later entry wins;
    // of two equal sizes the earlier one stays.
    if (usableAsSource(entry, width, height) &&
        (!best || entry.width < resizedImages[*best].width ||
         entry.height < resizedImages[*best].height)) {
      best = index;
    }
  }
  if (!best) {
    return makeFromOriginal(width, height, method, colorSpace);
  }
  // A copy, since recording the new entries may move the cache.
  const ResizedImage candidate = resizedImages[*best];
  // The candidate's own method is applied, not the requested one. The compatibility test above is
  // what decides that it may stand in for the request.
  resizeAndConvert(candidate.image, width, height, candidate.resizeMethod, ResizeSource::FROM_CACHE,
                   candidate.colorSpace, colorSpace);
  return resizedImages.back().image;
}

cv::Mat ImageWrapper::makeFromOriginal(unsigned int width, unsigned int height, ResizeMethod method,
                                       ColorSpace colorSpace) {
  resizeAndConvert(original, width, height, method, ResizeSource::FROM_ORIGINAL, originalColorSpace,
                   colorSpace);
  // The last entry is the converted image, or the resized one in the original's colours when the
  // request was NONE. This holds only directly after resizeAndConvert, before anything else is
  // appended.
  return resizedImages.back().image;
}

void ImageWrapper::resizeAndConvert(const cv::Mat& source, unsigned int width, unsigned int height,
                                    ResizeMethod method, ResizeSource resizeSource, ColorSpace from,
                                    ColorSpace to) {
  // Checked ahead of the resize, so a refused request neither allocates the large image nor leaves
  // an entry behind.
  requireWithinPixelBound(source, width, height, method);
  cv::Mat resized;
  resize(source, resized, cv::Size(static_cast<int>(width), static_cast<int>(height)), method);
  // One longer side is enough: a result of 200 x 50 from a source of 100 x 100 counts as upscaled.
  const bool upscaled = resized.cols > source.cols || resized.rows > source.rows;
  // Recorded ahead of the conversion, so this image stays cached even if the conversion throws,
  // and can later serve as a source. The size stored is the requested one, because look-ups
  // compare it with requests.
  resizedImages.emplace_back(resized, width, height, method, resizeSource, from, upscaled);
  if (to == ColorSpace::NONE) {
    return;
  }
  // Always a new matrix: converting into the first entry's buffer would change its pixels.
  cv::Mat converted;
  convertColorSpace(resized, converted, from, to);
  // convertColorSpace leaves its destination untouched when the spaces agree. The two entries then
  // share one buffer.
  if (from == to) {
    converted = resized;
  }
  resizedImages.emplace_back(converted, width, height, method, resizeSource, to, upscaled);
}

void ImageWrapper::convertColorSpace(const cv::Mat& source, cv::Mat& destination, ColorSpace from,
                                     ColorSpace to) const {
  if (to == ColorSpace::NONE) {
    throw ERRORS.runtimeError("Destination color space must be specified!");
  }
  // Depends on the order of the enum: values after GRAY count as unsupported, so support for
  // another colour space means changing this test as well as conversionCode.
  if (from > ColorSpace::GRAY) {
    throw ERRORS.runtimeError("Unsupported source color space!");
  }
  if (from == ColorSpace::NONE) {
    throw ERRORS.runtimeError("Source color space must be specified!");
  }
  const int code = conversionCode(from, to);
  if (code >= 0) {
    cv::cvtColor(source, destination, code);
  }
}

// The relation is one-way: a cached PLAIN_2 image serves a LETTERBOX request, while a cached
// LETTERBOX image serves none. findOrMakeFromCache applies it to exact matches as well as to
// sources for scaling down.
bool ImageWrapper::isResizeMethodCompatible(const ResizeMethod& cached,
                                            const ResizeMethod& requested) const {
  switch (cached) {
    case ResizeMethod::PLAIN:
    case ResizeMethod::PLAIN_1:
    case ResizeMethod::HIGH_QUALITY:
    case ResizeMethod::HIGH_QUALITY_COVER:
      return true;
    case ResizeMethod::PLAIN_2:
      return requested == ResizeMethod::PLAIN_2 || requested == ResizeMethod::LETTERBOX;
    case ResizeMethod::PLAIN_3:
      return requested == ResizeMethod::PLAIN || requested == ResizeMethod::PLAIN_3;
    case ResizeMethod::PLAIN_4:
      return requested == ResizeMethod::PLAIN_2 || requested == ResizeMethod::PLAIN_4 ||
             requested == ResizeMethod::LETTERBOX;
    case ResizeMethod::LETTERBOX:
      // Not even another LETTERBOX request of the same size reuses it on the cache path.
      return false;
    case ResizeMethod::COVER:
      return requested != ResizeMethod::HIGH_QUALITY &&
             requested != ResizeMethod::HIGH_QUALITY_COVER;
  }
  // Methods without a case above serve PLAIN requests and requests for the same method.
  return requested == ResizeMethod::PLAIN || requested == cached;
}

cv::Mat ImageWrapper::getImageByMinDimension(unsigned int minDimension, ResizeMethod method,
                                             ResizeSource source, ColorSpace colorSpace,
                                             bool allowUpscaling) {
  const auto width = static_cast<float>(original.cols);
  const auto height = static_cast<float>(original.rows);
  const auto side = static_cast<float>(minDimension);
  // The shorter side gets the requested length and the other follows the proportions: 1000 x 500
  // with a minimum of 250 gives 1000 / (500 / 250) = 500, so 500 x 250 is requested. A square
  // takes the second return.
  if (width < height) {
    return getImage(minDimension, truncatedSide(height / (width / side)), method, source,
                    colorSpace, allowUpscaling);
  }
  return getImage(truncatedSide(width / (height / side)), minDimension, method, source, colorSpace,
                  allowUpscaling);
}

cv::Mat ImageWrapper::getImageByMaxDimension(unsigned int maxDimension, ResizeMethod method,
                                             ResizeSource source, ColorSpace colorSpace,
                                             bool allowUpscaling) {
  const auto width = static_cast<float>(original.cols);
  const auto height = static_cast<float>(original.rows);
  const auto side = static_cast<float>(maxDimension);
  const bool landscape = width > height;
  // The longer side gets the requested length: 1000 x 500 with a maximum of 400 gives 500 / (1000
  // / 400) = 200, so 400 x 200. Rearranging the divisions could round differently and, after
  // truncation, move the result by a pixel.
  const auto computed =
      truncatedSide(landscape ? height / (width / side) : width / (height / side));
  // Truncation can remove the short side altogether: 5000 x 10 with a maximum of 100 gives 10 / 50
  // = 0.2, hence 0. Caught here, it is reported as too small with the original's size, not as the
  // general error getImage raises for a zero side.
  if (computed == 0) {
    throwTooSmallWithSize(original);
  }
  if (landscape) {
    return getImage(maxDimension, computed, method, source, colorSpace, allowUpscaling);
  }
  return getImage(computed, maxDimension, method, source, colorSpace, allowUpscaling);
}

cv::Mat ImageWrapper::getImageByMinMaxDimension(unsigned int minDimension,
                                                unsigned int maxDimension, ResizeMethod method,
                                                ResizeSource source, ColorSpace colorSpace,
                                                bool allowUpscaling) {
  const auto width = static_cast<float>(original.cols);
  const auto height = static_cast<float>(original.rows);
  const bool landscape = width > height;
  const float longer = landscape ? width : height;
  const float shorter = landscape ? height : width;
  // Capped by the original's longer side, so this never enlarges. For 2000 x 1000 with a minimum
  // of 300 and a maximum of 800, the longer side becomes 800 and the shorter 1000 / (2000 / 800) =
  // 400.
  const float newLonger = std::min(longer, static_cast<float>(maxDimension));
  const float newShorter = shorter / (longer / newLonger);
  // In the same example a minimum of 500 is refused, since both limits could be met only by
  // changing the proportions. The test uses the value before truncation.
  if (static_cast<float>(minDimension) > newShorter) {
    throwTooSmallWithSize(original);
  }
  const auto longerSide = truncatedSide(newLonger);
  const auto shorterSide = truncatedSide(newShorter);
  if (landscape) {
    return getImage(longerSide, shorterSide, method, source, colorSpace, allowUpscaling);
  }
  return getImage(shorterSide, longerSide, method, source, colorSpace, allowUpscaling);
}

double ImageWrapper::getOriginalAspectRatio() const {
  // The cast makes this a floating-point division. An empty 0 x 0 image gives NaN, for which both
  // panorama tests below are false.
  return static_cast<double>(original.cols) / original.rows;
}

// The limit itself counts: 2000 x 1000 gives exactly 2.0 and passes, as 1000 x 2000 with 0.5 does
// in the vertical test.
bool ImageWrapper::isPanorama() const { return getOriginalAspectRatio() >= PANORAMA_ASPECT_RATIO; }

bool ImageWrapper::isVerticalPanorama() const {
  return getOriginalAspectRatio() <= 1 / PANORAMA_ASPECT_RATIO;
}

void ImageWrapper::requireWithinPixelBound(const cv::Mat& source, unsigned int width,
                                           unsigned int height, ResizeMethod method) const {
  // Judges the size that resizedSize computes for the method, not simply the requested one; the
  // error message gives both.
  const cv::Size2d size = resizedSize(
      source.size(), cv::Size(static_cast<int>(width), static_cast<int>(height)), method);
  // The sides are doubles, so a huge product does not wrap around as an integer one would. Meeting
  // either limit is enough: a result with no more pixels than the original passes even when the
  // configured bound is lower.
  const double pixels = size.width * size.height;
  // Written so that the NaN of an empty source is refused too.
  if (!(pixels <= static_cast<double>(maximumResizedPixels) ||
        pixels <= static_cast<double>(original.total()))) {
    throw AlgorithmsException(
        AlgorithmsStatusCodes::GENERAL_ERROR,
        ERRORS.message("Resizing " + std::to_string(source.cols) + " x " +
                       std::to_string(source.rows) + " to " + std::to_string(width) + " x " +
                       std::to_string(height) + " would make an image of " +
                       wholeNumber(size.width) + " x " + wholeNumber(size.height) +
                       " pixels, more than the bound of " + std::to_string(maximumResizedPixels) +
                       " pixels!"));
  }
}

// Only new resizes are measured against the bound, so copies already cached are still handed out
// after it is lowered.
void ImageWrapper::setMaximumResizedPixels(std::uint64_t pixels) { maximumResizedPixels = pixels; }

std::uint64_t ImageWrapper::getMaximumResizedPixels() const { return maximumResizedPixels; }

void ImageWrapper::addImageRegion(const RegionPointer& region) { addImageRegions({region}); }

// A null region would only fail later, when a look-up by segmenter reads it.
void ImageWrapper::addImageRegions(const std::vector<RegionPointer>& regions) {
  // Checked before anything is inserted, so a single null rejects the whole batch and leaves the
  // stored regions unchanged.
  if (std::find(regions.begin(), regions.end(), nullptr) != regions.end()) {
    throw ERRORS.invalidArgument("A region must not be null!");
  }
  imageRegions.insert(imageRegions.end(), regions.begin(), regions.end());
}

// Gives 10001 on the first call, then 10002 and so on. Adding regions does not advance the
// counter.
std::int32_t ImageWrapper::getNextGlobalIndex() { return nextGlobalIndex++; }

ImageWrapper::RegionPointer ImageWrapper::getImageRegionByIndex(int position) const {
  if (position == NO_REGION_INDEX) {
    throw std::runtime_error(
        "ImageWrapper::getImageRegionByIndex(const int index): NO_REGION_INDEX invalid!");
  }
  // The position counts from zero in the order in which regions were added and is unrelated to the
  // numbers from getNextGlobalIndex. While no region is stored, every position is rejected.
  if (position < 0 || static_cast<std::size_t>(position) >= imageRegions.size()) {
    throw std::runtime_error(
        "ImageWrapper::getImageRegionByIndex(const int index): Index out ouf bounds!");
  }
  return imageRegions[static_cast<std::size_t>(position)];
}

std::vector<ImageWrapper::RegionPointer> ImageWrapper::getImageRegions(
    const std::string& segmenter) const {
  std::vector<RegionPointer> found;
  // Copies the pointers, so the caller shares the regions themselves. The order of addition is
  // kept, and no match gives an empty vector.
  std::copy_if(imageRegions.begin(), imageRegions.end(), std::back_inserter(found),
               [&](const RegionPointer& region) { return region->getSegmenter() == segmenter; });
  return found;
}

std::vector<ImageWrapper::RegionPointer> ImageWrapper::getImageRegions() const {
  return imageRegions;
}

// Refers to the live cache, not a snapshot: a later image request can append to it and move its
// storage, which invalidates iterators and element references taken from it.
const std::vector<ResizedImage>& ImageWrapper::getResizedImages() const { return resizedImages; }

}  // namespace vyr::algorithms::misc
