#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/ImageRequests.hpp>

namespace vyr::algorithms::segmentation {
class ImageRegion;
}  // namespace vyr::algorithms::segmentation

namespace vyr::algorithms::misc {

/// One entry of an image wrapper's cache. `width` and `height` record the request; for the
/// letterbox and cover methods the image itself may be larger.
class VYR_EXPORT ResizedImage {
 public:
  ResizedImage(const cv::Mat& image, std::uint32_t width, std::uint32_t height,
               ResizeMethod resizeMethod, ResizeSource resizeSource, ColorSpace colorSpace,
               bool upscaled);

  cv::Mat image;  // shares its pixels with whatever it was made from
  std::uint32_t width;
  std::uint32_t height;
  ResizeMethod resizeMethod;
  ResizeSource resizeSource;  // FROM_ORIGINAL or FROM_CACHE, as it was actually made
  ColorSpace colorSpace;
  bool upscaled;  // wider or taller than the image it was resized from
};

/// Carries one decoded 8-bit image (one or three channels) through its analysis: the regions
/// the segmenters found and a cache of every resized or converted copy requested.
///
/// The cache only grows, and every returned image shares its pixels with the original or with a
/// cache entry: callers must not write into returned images. Requests modify the cache, so a
/// wrapper is used by one thread at a time.
class VYR_EXPORT ImageWrapper {
 public:
  using RegionPointer = std::shared_ptr<const segmentation::ImageRegion>;

  /// The position that names no region.
  static constexpr int NO_REGION_INDEX = -1;
  /// The default bound on the pixels of an image a request makes beyond the original's count:
  /// 16 Mi pixels, 48 MiB in BGR.
  static constexpr std::uint64_t DEFAULT_MAXIMUM_RESIZED_PIXELS = std::uint64_t{1} << 24;

  /// Keeps a reference to the caller's pixels. Throws std::runtime_error for any element type
  /// but CV_8UC1 (grey) and CV_8UC3 (BGR).
  explicit ImageWrapper(const cv::Mat& image);

  /// The original image; AlgorithmsException IMAGE_TOO_SMALL when a side is below minimumSide.
  cv::Mat getOriginal(unsigned int minimumSide) const;
  /// The original image in `colorSpace` (converted once at full size and cached).
  cv::Mat getOriginal(ColorSpace colorSpace, unsigned int minimumSide);

  /// The image at `width` x `height` by `method` in `colorSpace`, served from the cache where an
  /// entry fits, else resized from the smallest usable entry (or, for FROM_ORIGINAL and when
  /// none fits, from the original) and cached.
  cv::Mat getImage(unsigned int width, unsigned int height, ResizeMethod method,
                   ResizeSource source, ColorSpace colorSpace, bool allowUpscaling);
  /// The longer side becomes at most maxDimension (never enlarged); throws IMAGE_TOO_SMALL when
  /// the shorter side would fall below minDimension.
  cv::Mat getImageByMinMaxDimension(unsigned int minDimension, unsigned int maxDimension,
                                    ResizeMethod method, ResizeSource source, ColorSpace colorSpace,
                                    bool allowUpscaling);
  /// The shorter side becomes minDimension, keeping the aspect ratio.
  cv::Mat getImageByMinDimension(unsigned int minDimension, ResizeMethod method,
                                 ResizeSource source, ColorSpace colorSpace, bool allowUpscaling);
  /// The longer side becomes maxDimension, keeping the aspect ratio; throws IMAGE_TOO_SMALL when
  /// the other side would be 0.
  cv::Mat getImageByMaxDimension(unsigned int maxDimension, ResizeMethod method,
                                 ResizeSource source, ColorSpace colorSpace, bool allowUpscaling);

  /// A request whose image would hold more pixels than both `pixels` and the original fails
  /// with AlgorithmsException GENERAL_ERROR before anything is allocated, so that an upscaling
  /// request of a tiny image cannot take the machine's memory. Requests that make no more
  /// pixels than the original holds are never refused.
  void setMaximumResizedPixels(std::uint64_t pixels);
  std::uint64_t getMaximumResizedPixels() const;

  /// Width / height of the original.
  double getOriginalAspectRatio() const;
  bool isPanorama() const;
  bool isVerticalPanorama() const;

  /// Throws std::invalid_argument for a null region; `addImageRegions` then adds none.
  void addImageRegion(const RegionPointer& region);
  void addImageRegions(const std::vector<RegionPointer>& regions);
  /// Hands out image-wide region numbers, from 10001 upwards.
  std::int32_t getNextGlobalIndex();
  RegionPointer getImageRegionByIndex(int position) const;
  /// The regions of one segmenter, in the order they were added.
  std::vector<RegionPointer> getImageRegions(const std::string& segmenter) const;
  std::vector<RegionPointer> getImageRegions() const;
  const std::vector<ResizedImage>& getResizedImages() const;

  /// Converts between BGR, RGB and GRAY; leaves `destination` untouched when `from` equals `to`.
  virtual void convertColorSpace(const cv::Mat& source, cv::Mat& destination, ColorSpace from,
                                 ColorSpace to) const;
  /// Resizes `source` and caches the result, then, unless `to` is NONE, its conversion as a
  /// second entry.
  virtual void resizeAndConvert(const cv::Mat& source, unsigned int width, unsigned int height,
                                ResizeMethod method, ResizeSource resizeSource, ColorSpace from,
                                ColorSpace to);
  /// Whether a cached image made by `cached` may serve a request for `requested`.
  virtual bool isResizeMethodCompatible(const ResizeMethod& cached,
                                        const ResizeMethod& requested) const;
  // Declared after the operations above so that their slots come first.
  virtual ~ImageWrapper();

 private:
  void requireOriginalAtLeast(unsigned int width, unsigned int height) const;
  void requireWithinPixelBound(const cv::Mat& source, unsigned int width, unsigned int height,
                               ResizeMethod method) const;
  cv::Mat findOrMakeFromOriginal(unsigned int width, unsigned int height, ResizeMethod method,
                                 ColorSpace colorSpace);
  cv::Mat findOrMakeFromCache(unsigned int width, unsigned int height, ResizeMethod method,
                              ColorSpace colorSpace, bool allowUpscaling);
  cv::Mat makeFromOriginal(unsigned int width, unsigned int height, ResizeMethod method,
                           ColorSpace colorSpace);

  cv::Mat original;
  ColorSpace originalColorSpace;
  std::int32_t nextGlobalIndex;
  std::vector<RegionPointer> imageRegions;
  std::vector<ResizedImage> resizedImages;
  std::uint64_t maximumResizedPixels = DEFAULT_MAXIMUM_RESIZED_PIXELS;
};

}  // namespace vyr::algorithms::misc
