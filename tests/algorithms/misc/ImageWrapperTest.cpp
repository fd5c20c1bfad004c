/*
 * Exercises a wrapper that holds one original image, serves resized and colour-converted copies of
 * it, and records those copies in a list for reuse. Most cache tests make a few getImage calls and
 * then inspect that list: entry counts show whether something was recorded, and equal data
 * pointers show that pixels were handed out rather than computed again. Tables of cases cover
 * method compatibility, colour conversion, sizes derived from one dimension and aspect ratios. The
 * last group covers the ordered list of image regions kept beside the pixels. Tests that need a
 * real photograph are skipped when the samples are not available.
 */
#include <vyr/algorithms/misc/ImageWrapper.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "support/TestImages.hpp"

#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/error_handling/AlgorithmsException.hpp>

#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"
#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::misc::ColorSpace;
using vyr::algorithms::misc::ImageWrapper;
using vyr::algorithms::misc::ResizedImage;
using vyr::algorithms::misc::ResizeMethod;
using vyr::algorithms::misc::ResizeSource;
using vyr::algorithms::segmentation::RectangularImageRegion;
using vyr::error_handling::AlgorithmsException;
using vyr::error_handling::AlgorithmsStatusCodes;

// In a request, FROM_CACHE lets a recorded copy act as the source of the resize. In a recorded
// entry the same value tells what was really used, so a FROM_CACHE request on an empty list is
// recorded as FROM_ORIGINAL.
constexpr auto FROM_ORIGINAL = ResizeSource::FROM_ORIGINAL;
constexpr auto FROM_CACHE = ResizeSource::FROM_CACHE;

// Callers run VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS first, so a failure here means that the file is
// present but cannot be decoded, or that this one picture is absent.
cv::Mat photograph() {
  const std::string file = vyr::test::samplePhotograph("building.jpg").string();
  cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
  // cv::imread reports failure by returning an empty image instead of throwing, so it is turned
  // into an error that names the file.
  if (image.empty()) {
    throw std::runtime_error("cannot read " + file);
  }
  return image;
}

cv::Mat noise(cv::Size size, int type = CV_8UC3) { return vyr::test::noiseImage(size, type, 11); }

using vyr::test::identical;

// Reference result for PLAIN requests. Comparing against it pixel by pixel, with a chosen source,
// reveals which image the wrapper resized from.
cv::Mat plainResize(const cv::Mat& source, cv::Size size) {
  cv::Mat result;
  cv::resize(source, result, size, 0, 0, cv::INTER_LINEAR);
  return result;
}

struct TypeCase {
  int type;
  ColorSpace colorSpace;
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to name the failing case;
// without it the parameter would be printed as raw bytes. The other case types below have one for
// the same reason.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << cv::typeToString(c.type); }

class OriginalColorSpace : public testing::TestWithParam<TypeCase> {};

// The original's colour space shows as the colour space of an unconverted copy.
TEST_P(OriginalColorSpace, FollowsTheElementType) {
  ImageWrapper wrapper(cv::Mat(8, 8, GetParam().type, cv::Scalar::all(5)));
  // ColorSpace::NONE asks for no conversion, so a single entry is recorded, in the original's own
  // colour space.
  wrapper.getImage(4, 4, ResizeMethod::PLAIN, FROM_ORIGINAL, ColorSpace::NONE, false);
  ASSERT_EQ(wrapper.getResizedImages().size(), 1u);
  EXPECT_EQ(wrapper.getResizedImages()[0].colorSpace, GetParam().colorSpace);
}

INSTANTIATE_TEST_SUITE_P(Types, OriginalColorSpace,
                         testing::Values(TypeCase{CV_8UC1, ColorSpace::GRAY},
                                         TypeCase{CV_8UC3, ColorSpace::BGR}));

// The accepted types are 8-bit with one or three channels. The list varies depth and channel count
// separately, so a check of only one of them would let some of these through.
TEST(ImageWrapper, RejectsEveryOtherElementType) {
  for (const int type : {CV_32FC3, CV_8UC4, CV_8UC2, CV_16UC1, CV_16UC3}) {
    EXPECT_EQ(vyr::test::messageOf<std::runtime_error>(
                  [&] { ImageWrapper wrapper(cv::Mat(4, 4, type)); }),
              "ImageWrapper: Unsupported image type!");
  }
}

// The constructor takes over the header without copying pixels, so later writes by the caller to
// its image also change the wrapper's original.
TEST(ImageWrapper, SharesTheCallersPixels) {
  const cv::Mat image = noise({16, 8});
  const ImageWrapper wrapper(image);
  EXPECT_EQ(wrapper.getOriginal(0).data, image.data);
}

TEST(ImageWrapper, CountsGlobalIndicesFrom10001PerWrapper) {
  ImageWrapper first(noise({4, 4}));
  EXPECT_EQ(first.getNextGlobalIndex(), 10001);
  EXPECT_EQ(first.getNextGlobalIndex(), 10002);
  // The first wrapper has already advanced its counter, so a counter shared between instances
  // would give 10003 here.
  ImageWrapper second(noise({4, 4}));
  EXPECT_EQ(second.getNextGlobalIndex(), 10001);
}

TEST(ImageWrapper, RejectsARequestLargerThanTheOriginalUnlessUpscalingIsAllowed) {
  ImageWrapper wrapper(noise({100, 100}));
  // The size check applies to both sources, so an empty cache is not what causes the refusal.
  for (const ResizeSource source : {FROM_ORIGINAL, FROM_CACHE}) {
    EXPECT_EQ(vyr::test::messageOf<AlgorithmsException>([&] {
                wrapper.getImage(224, 224, ResizeMethod::PLAIN, source, ColorSpace::BGR, false);
              }),
              "AlgorithmsException: 100: ImageWrapper: Image is too small.");
  }
  // A refused request must leave no trace, or a later request could be served from it.
  EXPECT_TRUE(wrapper.getResizedImages().empty());

  const cv::Mat image =
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, true);
  EXPECT_EQ(image.size(), cv::Size(224, 224));
  ASSERT_EQ(wrapper.getResizedImages().size(), 2u);
  // Both the unconverted and the converted entry carry the flag.
  for (const ResizedImage& entry : wrapper.getResizedImages()) {
    EXPECT_TRUE(entry.upscaled);
  }
}

// To cover 1 x 65535 a square source must grow until its height fits, and its width grows along
// with it. The small request therefore hides a huge result, and the bound has to be tested on the
// computed size, not on the requested one.
TEST(ImageWrapper, RefusesARequestThatWouldMakeMorePixelsThanTheBoundBeforeAllocating) {
  ImageWrapper wrapper(noise({1, 1}));
  EXPECT_EQ(wrapper.getMaximumResizedPixels(), ImageWrapper::DEFAULT_MAXIMUM_RESIZED_PIXELS);
  // The cover of 1 x 65535 is 65535 x 65535 pixels, 12.9 GB in BGR.
  EXPECT_EQ(vyr::test::messageOf<AlgorithmsException>([&] {
              wrapper.getImage(1, 65535, ResizeMethod::HIGH_QUALITY_COVER, FROM_CACHE,
                               ColorSpace::BGR, true);
            }),
            "AlgorithmsException: 1: ImageWrapper: Resizing 1 x 1 to 1 x 65535 would make an image "
            "of 65535 x 65535 pixels, "
            "more than the bound of 16777216 pixels!");
  EXPECT_TRUE(wrapper.getResizedImages().empty());

  // The bound is inclusive: covering 1 x 300 makes exactly 300 x 300 = 90000 pixels and passes,
  // while 1 x 301 makes 301 x 301 = 90601 and is refused.
  wrapper.setMaximumResizedPixels(300 * 300);
  EXPECT_EQ(wrapper.getImage(1, 300, ResizeMethod::COVER, FROM_CACHE, ColorSpace::BGR, true).size(),
            cv::Size(300, 300));
  EXPECT_THROW(wrapper.getImage(1, 301, ResizeMethod::COVER, FROM_ORIGINAL, ColorSpace::BGR, true),
               AlgorithmsException);
}

// The bound is beyond the original's pixel count: whatever the original holds can be served.
TEST(ImageWrapper, NeverRefusesARequestNoLargerThanTheOriginal) {
  ImageWrapper wrapper(noise({400, 300}));
  // Far below the original's 400 x 300 = 120000 pixels, so the requests that succeed below do so
  // only because of the original's size.
  wrapper.setMaximumResizedPixels(1000);
  EXPECT_EQ(wrapper.getOriginal(ColorSpace::GRAY, 1).size(), cv::Size(400, 300));
  EXPECT_EQ(
      wrapper.getImage(300, 300, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, true).size(),
      cv::Size(300, 300));
  // One more column makes 120300 pixels, above both the original's 120000 and the bound of 1000.
  EXPECT_THROW(wrapper.getImage(401, 300, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, true),
               AlgorithmsException);
}

// The source is part of the case because requests with and without the cache search must both
// refuse a zero side.
struct ZeroSizeCase {
  unsigned int width;
  unsigned int height;
  ResizeSource source;
};

void PrintTo(const ZeroSizeCase& c, std::ostream* out) {
  *out << c.width << " x " << c.height << " source " << static_cast<int>(c.source);
}

class ZeroSizeRequest : public testing::TestWithParam<ZeroSizeCase> {};

// With a cached entry present, the search would otherwise divide by the requested width.
TEST_P(ZeroSizeRequest, IsRejectedAsAGeneralError) {
  const ZeroSizeCase& c = GetParam();
  ImageWrapper wrapper(noise({64, 48}));
  wrapper.getImage(32, 24, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  const std::size_t cached = wrapper.getResizedImages().size();
  // Allowing upscaling must not change the outcome: a zero side is an invalid request, not an
  // image that is too small.
  for (const bool allowUpscaling : {false, true}) {
    // Caught by hand because the status code is checked and only the beginning of the description
    // is fixed.
    try {
      wrapper.getImage(c.width, c.height, ResizeMethod::PLAIN, c.source, ColorSpace::BGR,
                       allowUpscaling);
      // Records the failure without leaving the loop, so the other upscaling setting is still
      // tried.
      ADD_FAILURE() << "accepted";
    } catch (const AlgorithmsException& error) {
      EXPECT_EQ(error.statusCode(), AlgorithmsStatusCodes::GENERAL_ERROR);
      // rfind with start position 0 can match only at the beginning, which makes this a prefix
      // test.
      EXPECT_EQ(error.description().rfind("ImageWrapper: ", 0), 0u) << error.description();
    }
  }
  EXPECT_EQ(wrapper.getResizedImages().size(), cached);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZeroSizeRequest,
                         testing::Values(ZeroSizeCase{0, 24, FROM_CACHE},
                                         ZeroSizeCase{32, 0, FROM_CACHE},
                                         ZeroSizeCase{0, 0, FROM_CACHE},
                                         ZeroSizeCase{0, 24, FROM_ORIGINAL},
                                         ZeroSizeCase{32, 0, FROM_ORIGINAL}));

// A request with a colour space records two entries: the resized image in the original's space,
// then the converted one. When the spaces are equal there is nothing to convert, and both entries
// refer to the same pixels.
TEST(ImageWrapperCache, FirstRequestRecordsAnUnconvertedAndAConvertedEntrySharingPixels) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  ImageWrapper wrapper(photograph());
  const cv::Mat image =
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  EXPECT_EQ(image.size(), cv::Size(224, 224));
  const std::vector<ResizedImage>& cache = wrapper.getResizedImages();
  ASSERT_EQ(cache.size(), 2u);
  for (const ResizedImage& entry : cache) {
    // The request asked for FROM_CACHE, but the list was empty, so the original was used and is
    // what gets recorded.
    EXPECT_EQ(entry.resizeSource, FROM_ORIGINAL);
    EXPECT_EQ(entry.colorSpace, ColorSpace::BGR);
    EXPECT_EQ(entry.width, 224u);
    EXPECT_EQ(entry.height, 224u);
    EXPECT_FALSE(entry.upscaled);
  }
  EXPECT_EQ(cache[0].image.data, cache[1].image.data);
  EXPECT_EQ(image.data, cache[1].image.data);
  EXPECT_TRUE(identical(image, plainResize(wrapper.getOriginal(0), {224, 224})));
}

// An entry that already has the requested size, method and colour space is returned as it stands,
// and the list does not grow.
TEST(ImageWrapperCache, RepeatedRequestIsServedWithoutRecording) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  ImageWrapper wrapper(photograph());
  wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  const cv::Mat again =
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  ASSERT_EQ(wrapper.getResizedImages().size(), 2u);
  EXPECT_EQ(again.data, wrapper.getResizedImages()[0].image.data);
}

// The 224 x 224 copy is large enough for 112 x 112, so it replaces the original as the source. The
// result has been interpolated twice and differs from a direct resize of the original.
TEST(ImageWrapperCache, SmallerRequestIsResizedFromTheCachedCopy) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  ImageWrapper wrapper(photograph());
  const cv::Mat larger =
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  const cv::Mat smaller =
      wrapper.getImage(112, 112, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  const std::vector<ResizedImage>& cache = wrapper.getResizedImages();
  ASSERT_EQ(cache.size(), 4u);
  EXPECT_EQ(cache[2].resizeSource, FROM_CACHE);
  EXPECT_EQ(cache[3].resizeSource, FROM_CACHE);
  EXPECT_TRUE(identical(smaller, plainResize(larger, {112, 112})));
  // Shows that the two routes give different pixels for this picture; otherwise the check above
  // would not tell which source was used.
  EXPECT_FALSE(identical(smaller, plainResize(wrapper.getOriginal(0), {112, 112})));
}

// The smallest entry, 300 x 200, is recorded between the two larger ones, so choosing simply the
// first or the last usable entry would fail. The setup requests use FROM_ORIGINAL so that none of
// them depends on another.
TEST(ImageWrapperCache, ResizesFromTheSmallestUsableEntry) {
  ImageWrapper wrapper(noise({1200, 800}));
  wrapper.getImage(600, 400, ResizeMethod::PLAIN, FROM_ORIGINAL, ColorSpace::NONE, false);
  const cv::Mat middle =
      wrapper.getImage(300, 200, ResizeMethod::PLAIN, FROM_ORIGINAL, ColorSpace::NONE, false);
  wrapper.getImage(450, 300, ResizeMethod::PLAIN, FROM_ORIGINAL, ColorSpace::NONE, false);
  const cv::Mat result =
      wrapper.getImage(150, 100, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::NONE, false);
  EXPECT_TRUE(identical(result, plainResize(middle, {150, 100})));
}

// The expected source is that of the entry recorded by the second request, made after a 600 x 400
// copy has been cached.
struct ShapeCase {
  unsigned int width;
  unsigned int height;
  ResizeSource recordedSource;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class ShapeClass : public testing::TestWithParam<ShapeCase> {};

// Only a cached copy whose integer quotient height / width equals the request's may serve it.
TEST_P(ShapeClass, DecidesWhetherACachedCopyMayServe) {
  const ShapeCase& c = GetParam();
  ImageWrapper wrapper(noise({1200, 800}));
  wrapper.getImage(600, 400, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::NONE, false);
  wrapper.getImage(c.width, c.height, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::NONE, false);
  // With ColorSpace::NONE each request records one entry, so the last one belongs to the request
  // under test.
  EXPECT_EQ(wrapper.getResizedImages().back().resizeSource, c.recordedSource);
}

// The cached copy has the quotient 400 / 600 = 0. For 300 x 299 it is also 0, so the copy serves
// despite the different shape; 200 x 200 gives 1 and 100 x 300 gives 3, so both go back to the
// original. For 700 x 300 the quotient matches, but 700 exceeds the cached width of 600.
INSTANTIATE_TEST_SUITE_P(Sizes, ShapeClass,
                         testing::Values(ShapeCase{300, 100, FROM_CACHE},
                                         ShapeCase{300, 299, FROM_CACHE},
                                         ShapeCase{200, 200, FROM_ORIGINAL},
                                         ShapeCase{100, 300, FROM_ORIGINAL},
                                         // Larger than the cached copy on one side.
                                         ShapeCase{700, 300, FROM_ORIGINAL}));

// Cached method against every requested method 0 to 8, plus an unknown value 9.
struct CompatibilityRow {
  // Plain integers, so that values outside the enumeration can be listed too; the test casts them.
  int cached;
  std::vector<int> serves;
};

void PrintTo(const CompatibilityRow& row, std::ostream* out) { *out << "cached " << row.cached; }

class MethodCompatibility : public testing::TestWithParam<CompatibilityRow> {};

TEST_P(MethodCompatibility, FollowsTheTable) {
  const CompatibilityRow& row = GetParam();
  const ImageWrapper wrapper(noise({4, 4}));
  // Goes through the whole range instead of just the listed values, so a method missing from the
  // row must be reported as incompatible.
  for (int requested = 0; requested <= 9; ++requested) {
    const bool expected =
        std::find(row.serves.begin(), row.serves.end(), requested) != row.serves.end();
    // The order of the arguments matters, cached first and requested second, because the relation
    // is not symmetric: cached 4 serves a request for 2, but cached 2 does not serve 4.
    EXPECT_EQ(wrapper.isResizeMethodCompatible(static_cast<ResizeMethod>(row.cached),
                                               static_cast<ResizeMethod>(requested)),
              expected)
        << "requested " << requested;
  }
}

// Includes the unknown value 9, so the rows using this list accept even a method that is not
// defined.
const std::vector<int> EVERY_METHOD = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Being equal is not enough to be compatible: cached 5 serves nothing, not even a request for 5.
// Cached values that are unknown, 9 and 1000, serve a request for 0; the row for 9 also lists
// itself, while 1000 lies beyond the requested range.
INSTANTIATE_TEST_SUITE_P(Methods, MethodCompatibility,
                         testing::Values(CompatibilityRow{0, EVERY_METHOD},
                                         CompatibilityRow{1, EVERY_METHOD},
                                         CompatibilityRow{2, {2, 5}}, CompatibilityRow{3, {0, 3}},
                                         CompatibilityRow{4, {2, 4, 5}}, CompatibilityRow{5, {}},
                                         CompatibilityRow{6, EVERY_METHOD},
                                         CompatibilityRow{7, {0, 1, 2, 3, 4, 5, 7, 9}},
                                         CompatibilityRow{8, EVERY_METHOD},
                                         CompatibilityRow{9, {0, 9}}, CompatibilityRow{1000, {0}}));

// The letterbox request receives the stretched 224 x 224 pixels unchanged, because the method
// check lets a PLAIN entry serve it. In the other direction the letterboxed entries are passed
// over.
TEST(ImageWrapperCache, PlainEntryServesALetterboxRequestButNotTheReverse) {
  ImageWrapper plainFirst(noise({640, 480}));
  const cv::Mat stretched =
      plainFirst.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  const cv::Mat served =
      plainFirst.getImage(224, 224, ResizeMethod::LETTERBOX, FROM_CACHE, ColorSpace::BGR, false);
  EXPECT_EQ(served.data, plainFirst.getResizedImages()[0].image.data);
  EXPECT_TRUE(identical(served, stretched));

  ImageWrapper letterboxFirst(noise({640, 480}));
  letterboxFirst.getImage(224, 224, ResizeMethod::LETTERBOX, FROM_CACHE, ColorSpace::BGR, false);
  const cv::Mat plain =
      letterboxFirst.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  ASSERT_EQ(letterboxFirst.getResizedImages().size(), 4u);
  // Entries 0 and 1 come from the letterbox request. Entry 2 is the first one of the PLAIN request
  // and must have been resized from the original, not from them.
  EXPECT_EQ(letterboxFirst.getResizedImages()[2].resizeSource, FROM_ORIGINAL);
  EXPECT_TRUE(identical(plain, stretched));
}

// FROM_ORIGINAL still returns an entry recorded for the same requested size, and it does so
// without comparing methods: the PLAIN request gets the letterboxed pixels, and nothing is added.
TEST(ImageWrapperCache, RequestFromTheOriginalIgnoresTheMethod) {
  ImageWrapper wrapper(noise({640, 480}));
  const cv::Mat letterboxed =
      wrapper.getImage(224, 224, ResizeMethod::LETTERBOX, FROM_ORIGINAL, ColorSpace::BGR, false);
  const cv::Mat again =
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_ORIGINAL, ColorSpace::BGR, false);
  EXPECT_EQ(again.data, letterboxed.data);
  EXPECT_EQ(wrapper.getResizedImages().size(), 2u);
}

// Keeping the BGR copy beside the grey one matters because colour cannot be recovered from grey.
// Both later requests are then exact hits, each on its own entry.
TEST(ImageWrapperCache, GreyRequestKeepsTheUnconvertedEntryForLaterColourRequests) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  ImageWrapper wrapper(photograph());
  const cv::Mat grey =
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::GRAY, false);
  EXPECT_EQ(grey.type(), CV_8UC1);
  // Held by reference, so the last size check sees the list as it is after the later requests.
  const std::vector<ResizedImage>& cache = wrapper.getResizedImages();
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[0].colorSpace, ColorSpace::BGR);
  EXPECT_EQ(cache[1].colorSpace, ColorSpace::GRAY);
  EXPECT_EQ(grey.data, cache[1].image.data);

  EXPECT_EQ(
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::GRAY, false).data,
      cache[1].image.data);
  EXPECT_EQ(
      wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false).data,
      cache[0].image.data);
  EXPECT_EQ(cache.size(), 2u);
}

// A grey original leaves a GRAY entry followed by the BGR one converted from it. The RGB request
// may start only from an entry that has colour channels.
TEST(ImageWrapperCache, GreyEntriesDoNotServeColourRequests) {
  ImageWrapper wrapper(noise({640, 480}, CV_8UC1));
  wrapper.getImage(224, 224, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  ASSERT_EQ(wrapper.getResizedImages()[0].colorSpace, ColorSpace::GRAY);
  const cv::Mat colour =
      wrapper.getImage(112, 112, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::RGB, false);
  EXPECT_EQ(colour.type(), CV_8UC3);
  const std::vector<ResizedImage>& cache = wrapper.getResizedImages();
  ASSERT_EQ(cache.size(), 4u);
  // Resized from the BGR entry, the grey one before it being skipped.
  EXPECT_EQ(cache[2].colorSpace, ColorSpace::BGR);
  // The new resized copy is recorded as BGR, the space of its source, and the converted RGB copy
  // follows it.
  EXPECT_EQ(cache[3].colorSpace, ColorSpace::RGB);
}

TEST(ImageWrapperCache, RgbRequestRecordsTheBgrEntryBesideTheSwappedOne) {
  // A uniform picture keeps its values through any resize, so only a channel swap can alter them.
  const cv::Mat original(48, 64, CV_8UC3, cv::Scalar(10, 20, 30));
  ImageWrapper wrapper(original);
  const cv::Mat rgb =
      wrapper.getImage(32, 24, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::RGB, false);
  // These requests run while the first two entries are in the list. The checks below then show
  // that neither entry, nor the original, was modified in place by the later swaps.
  wrapper.getImage(16, 12, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::BGR, false);
  wrapper.getImage(16, 12, ResizeMethod::PLAIN, FROM_CACHE, ColorSpace::RGB, false);
  const std::vector<ResizedImage>& cache = wrapper.getResizedImages();
  // A lower bound is enough to index the first two entries; how many the later requests add is not
  // the subject here.
  ASSERT_GE(cache.size(), 2u);
  EXPECT_EQ(cache[0].colorSpace, ColorSpace::BGR);
  EXPECT_EQ(cache[1].colorSpace, ColorSpace::RGB);
  EXPECT_EQ(rgb.data, cache[1].image.data);
  EXPECT_TRUE(identical(cache[0].image, cv::Mat(24, 32, CV_8UC3, cv::Scalar(10, 20, 30))));
  EXPECT_TRUE(identical(cache[1].image, cv::Mat(24, 32, CV_8UC3, cv::Scalar(30, 20, 10))));
  EXPECT_TRUE(identical(original, cv::Mat(48, 64, CV_8UC3, cv::Scalar(10, 20, 30))));
}

// The resized image is recorded before the conversion starts, so an unsupported colour space loses
// only the conversion. The remaining entry is valid and can serve later requests.
TEST(ImageWrapperCache, FailedConversionKeepsTheResizedEntry) {
  ImageWrapper wrapper(noise({64, 48}));
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
              wrapper.getImage(32, 24, ResizeMethod::PLAIN, FROM_CACHE, static_cast<ColorSpace>(4),
                               false);
            }),
            "ImageWrapper: Unsupported destination color space!");
  ASSERT_EQ(wrapper.getResizedImages().size(), 1u);
  EXPECT_EQ(wrapper.getResizedImages()[0].colorSpace, ColorSpace::BGR);
}

// Covering 224 x 224 fits the shorter side and lets the longer one run over, giving 324 x 224 for
// this picture. The repeated request must still count as an exact hit, although the stored image
// is wider than what was asked for.
TEST(ImageWrapperCache, TaggerRequestCoversTheTargetAndIsThenAnExactHit) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  ImageWrapper wrapper(photograph());
  const cv::Mat first = wrapper.getImage(224, 224, ResizeMethod::HIGH_QUALITY_COVER, FROM_CACHE,
                                         ColorSpace::BGR, true);
  EXPECT_EQ(first.size(), cv::Size(324, 224));
  const cv::Mat second = wrapper.getImage(224, 224, ResizeMethod::HIGH_QUALITY_COVER, FROM_CACHE,
                                          ColorSpace::BGR, true);
  EXPECT_EQ(second.data, wrapper.getResizedImages()[0].image.data);
  EXPECT_EQ(wrapper.getResizedImages().size(), 2u);
}

struct ConversionCase {
  ColorSpace from;
  ColorSpace to;
  cv::Mat source;
  cv::Mat expected;
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
  *out << static_cast<int>(c.from) << " to " << static_cast<int>(c.to);
}

class ColorConversion : public testing::TestWithParam<ConversionCase> {};

// The conversion works on the images passed in; the wrapper's own noise image only serves to have
// an instance to call.
TEST_P(ColorConversion, ConvertsBetweenTheThreeSpaces) {
  const ConversionCase& c = GetParam();
  const ImageWrapper wrapper(noise({4, 4}));
  cv::Mat destination;
  wrapper.convertColorSpace(c.source, destination, c.from, c.to);
  EXPECT_TRUE(identical(destination, c.expected));
}

// Three different channel values make a missing or doubled swap visible. The same pixel is read as
// blue 10 and red 30 in the BGR cases, and the other way round in the RGB cases.
const cv::Mat PIXEL(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
const cv::Mat GREY_PIXEL(1, 1, CV_8UC1, cv::Scalar(40));

// As BGR the grey value is 1.14 + 11.74 + 8.97 = 21.85, rounded to 22. As RGB the outer weights
// change places: 2.99 + 11.74 + 3.42 = 18.15, rounded to 18. Two different results prove that the
// source order is respected.
INSTANTIATE_TEST_SUITE_P(
    Spaces, ColorConversion,
    testing::Values(ConversionCase{ColorSpace::BGR, ColorSpace::RGB, PIXEL,
                                   cv::Mat(1, 1, CV_8UC3, cv::Scalar(30, 20, 10))},
                    ConversionCase{ColorSpace::RGB, ColorSpace::BGR, PIXEL,
                                   cv::Mat(1, 1, CV_8UC3, cv::Scalar(30, 20, 10))},
                    // Weights 0.114 B + 0.587 G + 0.299 R.
                    ConversionCase{ColorSpace::BGR, ColorSpace::GRAY, PIXEL,
                                   cv::Mat(1, 1, CV_8UC1, cv::Scalar(22))},
                    ConversionCase{ColorSpace::RGB, ColorSpace::GRAY, PIXEL,
                                   cv::Mat(1, 1, CV_8UC1, cv::Scalar(18))},
                    ConversionCase{ColorSpace::GRAY, ColorSpace::BGR, GREY_PIXEL,
                                   cv::Mat(1, 1, CV_8UC3, cv::Scalar(40, 40, 40))},
                    ConversionCase{ColorSpace::GRAY, ColorSpace::RGB, GREY_PIXEL,
                                   cv::Mat(1, 1, CV_8UC3, cv::Scalar(40, 40, 40))}));

// With equal spaces the call does nothing, not even a copy, so a caller has to go on using the
// source image itself.
TEST(ColorConversion, LeavesTheDestinationUntouchedForTheSameSpace) {
  const ImageWrapper wrapper(noise({4, 4}));
  for (const ColorSpace space : {ColorSpace::BGR, ColorSpace::RGB, ColorSpace::GRAY}) {
    cv::Mat destination;
    wrapper.convertColorSpace(PIXEL, destination, space, space);
    EXPECT_TRUE(destination.empty());
  }
}

// The spaces are integers because several cases need values that the enumeration does not define.
struct ConversionErrorCase {
  int from;
  int to;
  std::string message;
};

void PrintTo(const ConversionErrorCase& c, std::ostream* out) { *out << c.from << " to " << c.to; }

class ColorConversionErrors : public testing::TestWithParam<ConversionErrorCase> {};

// When several things are wrong at once, the order of the checks decides which message appears,
// and this order is part of the tested behaviour.
TEST_P(ColorConversionErrors, AreTestedInOrder) {
  const ConversionErrorCase& c = GetParam();
  const ImageWrapper wrapper(noise({4, 4}));
  cv::Mat destination;
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] {
              wrapper.convertColorSpace(PIXEL, destination, static_cast<ColorSpace>(c.from),
                                        static_cast<ColorSpace>(c.to));
            }),
            c.message);
}

// An unspecified destination wins over any problem with the source, as 0 to 0 and 5 to 0 show. An
// unsupported source is then reported before an unsupported destination, as 5 to 4 shows.
INSTANTIATE_TEST_SUITE_P(
    Spaces, ColorConversionErrors,
    testing::Values(
        ConversionErrorCase{0, 1, "ImageWrapper: Source color space must be specified!"},
        ConversionErrorCase{1, 0, "ImageWrapper: Destination color space must be specified!"},
        ConversionErrorCase{0, 0, "ImageWrapper: Destination color space must be specified!"},
        ConversionErrorCase{5, 0, "ImageWrapper: Destination color space must be specified!"},
        ConversionErrorCase{5, 1, "ImageWrapper: Unsupported source color space!"},
        ConversionErrorCase{5, 4, "ImageWrapper: Unsupported source color space!"},
        ConversionErrorCase{1, 4, "ImageWrapper: Unsupported destination color space!"},
        ConversionErrorCase{3, 3000, "ImageWrapper: Unsupported destination color space!"}));

// The minimum is inclusive and applies to the shorter side: 48 passes for 64 x 48, and 49 fails.
// Asking for no conversion, or for the space the original already has, returns the original's own
// pixels and records nothing.
TEST(GetOriginal, ReturnsTheOriginalWhenBothSidesReachTheMinimum) {
  const cv::Mat image = noise({64, 48});
  ImageWrapper wrapper(image);
  EXPECT_EQ(wrapper.getOriginal(48).data, image.data);
  EXPECT_EQ(wrapper.getOriginal(ColorSpace::NONE, 48).data, image.data);
  EXPECT_EQ(wrapper.getOriginal(ColorSpace::BGR, 0).data, image.data);
  EXPECT_TRUE(wrapper.getResizedImages().empty());
  // Wrapping the calls as functions lets both overloads go through the same check of the error
  // message.
  for (const std::function<void()>& call : std::vector<std::function<void()>>{
           [&] { wrapper.getOriginal(49); }, [&] { wrapper.getOriginal(ColorSpace::RGB, 49); }}) {
    EXPECT_EQ(vyr::test::messageOf<AlgorithmsException>(call),
              "AlgorithmsException: 100: ImageWrapper: Image is too small.");
  }
}

// A conversion at full size goes through the same list as a resize, so it leaves an unconverted
// and an RGB entry, and the second call returns the stored RGB pixels.
TEST(GetOriginal, ConvertsAtFullSizeAndCaches) {
  const cv::Mat image = noise({64, 48});
  ImageWrapper wrapper(image);
  const cv::Mat rgb = wrapper.getOriginal(ColorSpace::RGB, 0);
  cv::Mat expected;
  cv::cvtColor(image, expected, cv::COLOR_BGR2RGB);
  EXPECT_TRUE(identical(rgb, expected));
  EXPECT_EQ(wrapper.getOriginal(ColorSpace::RGB, 0).data, rgb.data);
  EXPECT_EQ(wrapper.getResizedImages().size(), 2u);
}

// MIN fixes the shorter side and MAX the longer one, the other side following from the aspect
// ratio. MIN_MAX limits the longer side to a maximum and requires the shorter side to reach a
// minimum.
enum class Dimension { MIN, MAX, MIN_MAX };

// The second number is used only by MIN_MAX, where the first is the minimum and the second the
// maximum. The requested size stays empty in the tables whose cases must fail.
struct DimensionCase {
  cv::Size original;
  Dimension operation;
  unsigned int first;
  unsigned int second;
  cv::Size requested;
};

void PrintTo(const DimensionCase& c, std::ostream* out) {
  *out << c.original << " by " << static_cast<int>(c.operation) << " " << c.first << " "
       << c.second;
}

// Upscaling is allowed throughout, so a refusal in the tests below comes from the size computation
// and not from the request being larger than the original.
cv::Mat requestByDimension(ImageWrapper& wrapper, Dimension operation, unsigned int first,
                           unsigned int second) {
  constexpr auto method = ResizeMethod::PLAIN;
  switch (operation) {
    case Dimension::MIN:
      return wrapper.getImageByMinDimension(first, method, FROM_CACHE, ColorSpace::NONE, true);
    case Dimension::MAX:
      return wrapper.getImageByMaxDimension(first, method, FROM_CACHE, ColorSpace::NONE, true);
    case Dimension::MIN_MAX:
      return wrapper.getImageByMinMaxDimension(first, second, method, FROM_CACHE, ColorSpace::NONE,
                                               true);
  }
  // Every enumerator returns inside the switch, so this is reached only by a value outside the
  // enumeration; it also gives the function an end that does not fall through without a result.
  throw std::logic_error("unknown operation");
}

class DimensionRequest : public testing::TestWithParam<DimensionCase> {};

TEST_P(DimensionRequest, RequestsTheComputedSize) {
  const DimensionCase& c = GetParam();
  ImageWrapper wrapper(cv::Mat(c.original, CV_8UC1, cv::Scalar(1)));
  requestByDimension(wrapper, c.operation, c.first, c.second);
  const ResizedImage& entry = wrapper.getResizedImages().back();
  // Compares the size stored with the entry, which is the one the helper computed and requested.
  EXPECT_EQ(cv::Size(static_cast<int>(entry.width), static_cast<int>(entry.height)), c.requested);
}

// The computed side is truncated, not rounded: 224 * 640 / 480 = 298.67 becomes 298, and 256 *
// 1920 / 1080 = 455.1 becomes 455. For MIN_MAX, 4000 x 3000 shrinks to 1024 x 768, while 800 x 600
// already lies within the maximum and keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DimensionRequest,
    testing::Values(DimensionCase{{640, 480}, Dimension::MIN, 224, 0, {298, 224}},
                    DimensionCase{{480, 640}, Dimension::MIN, 224, 0, {224, 298}},
                    DimensionCase{{1000, 1000}, Dimension::MIN, 224, 0, {224, 224}},
                    DimensionCase{{1920, 1080}, Dimension::MIN, 256, 0, {455, 256}},
                    DimensionCase{{640, 480}, Dimension::MAX, 224, 0, {224, 168}},
                    DimensionCase{{480, 640}, Dimension::MAX, 224, 0, {168, 224}},
                    DimensionCase{{1000, 1000}, Dimension::MAX, 100, 0, {100, 100}},
                    DimensionCase{{4000, 3000}, Dimension::MIN_MAX, 200, 1024, {1024, 768}},
                    DimensionCase{{3000, 4000}, Dimension::MIN_MAX, 200, 1024, {768, 1024}},
                    DimensionCase{{800, 600}, Dimension::MIN_MAX, 200, 1024, {800, 600}},
                    // The minimum is compared before the shorter side is truncated.
                    DimensionCase{{1000, 333}, Dimension::MIN_MAX, 33, 100, {100, 33}}));

class DimensionTooSmall : public testing::TestWithParam<DimensionCase> {};

// Unlike the refusal by getImage, this message includes the original's size. The failure is found
// before any request is made, so the list stays empty.
TEST_P(DimensionTooSmall, NamesTheOriginalSize) {
  const DimensionCase& c = GetParam();
  ImageWrapper wrapper(cv::Mat(c.original, CV_8UC1, cv::Scalar(1)));
  EXPECT_EQ(vyr::test::messageOf<AlgorithmsException>(
                [&] { requestByDimension(wrapper, c.operation, c.first, c.second); }),
            "AlgorithmsException: 100: ImageWrapper: Image is too small (" +
                std::to_string(c.original.width) + " x " + std::to_string(c.original.height) +
                ").");
  EXPECT_TRUE(wrapper.getResizedImages().empty());
}

// 1000 x 1 scaled to a longer side of 100 leaves 0.1 pixel, which truncates to zero. With a
// maximum of 1200, 3000 x 1000 gets a shorter side of 400, below 500; 1000 x 334 gets 33.4, below
// 34.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DimensionTooSmall,
    testing::Values(DimensionCase{{1000, 1}, Dimension::MAX, 100, 0, {}},
                    DimensionCase{{1, 1000}, Dimension::MAX, 100, 0, {}},
                    DimensionCase{{3000, 1000}, Dimension::MIN_MAX, 500, 1200, {}},
                    DimensionCase{{1000, 334}, Dimension::MIN_MAX, 34, 100, {}}));

class DimensionOutOfRange : public testing::TestWithParam<DimensionCase> {};

// The range has to be tested while the side is still a floating-point number, because converting a
// value that the unsigned type cannot hold is undefined in C++.
TEST_P(DimensionOutOfRange, IsRejectedInsteadOfConverted) {
  const DimensionCase& c = GetParam();
  ImageWrapper wrapper(cv::Mat(c.original, CV_8UC1, cv::Scalar(1)));
  EXPECT_EQ(vyr::test::messageOf<AlgorithmsException>(
                [&] { requestByDimension(wrapper, c.operation, c.first, c.second); }),
            "AlgorithmsException: 1: ImageWrapper: Requested size is out of range!");
  EXPECT_TRUE(wrapper.getResizedImages().empty());
}

// The computed side would come out beyond 2^32 - 1 (in single precision 4294967295 is 2^32), or,
// for an empty image, as 0 / 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DimensionOutOfRange,
    testing::Values(DimensionCase{{4000, 2}, Dimension::MIN, 4000000000u, 0, {}},
                    DimensionCase{{2, 4000}, Dimension::MIN, 4000000000u, 0, {}},
                    DimensionCase{{1000, 1000}, Dimension::MAX, 4294967295u, 0, {}},
                    DimensionCase{{0, 0}, Dimension::MIN, 224, 0, {}},
                    DimensionCase{{0, 0}, Dimension::MIN_MAX, 1, 100, {}}));

struct AspectCase {
  cv::Size size;
  bool panorama;
  bool verticalPanorama;
};

void PrintTo(const AspectCase& c, std::ostream* out) { *out << c.size; }

class Aspect : public testing::TestWithParam<AspectCase> {};

// The ratio 2 itself counts: 2000 x 1000 is a panorama and 1999 x 1000 is not. Upright images
// mirror this, with 1000 x 2000 counting and 1001 x 2000 falling just short.
TEST_P(Aspect, TellsPanoramasByTheRatioTwo) {
  const AspectCase& c = GetParam();
  // The pixels are left uninitialised, since only the size enters these results.
  const ImageWrapper wrapper(cv::Mat(c.size, CV_8UC1));
  EXPECT_DOUBLE_EQ(wrapper.getOriginalAspectRatio(),
                   static_cast<double>(c.size.width) / c.size.height);
  EXPECT_EQ(wrapper.isPanorama(), c.panorama);
  EXPECT_EQ(wrapper.isVerticalPanorama(), c.verticalPanorama);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Aspect,
                         testing::Values(AspectCase{{2000, 1000}, true, false},
                                         AspectCase{{1999, 1000}, false, false},
                                         AspectCase{{1000, 2000}, false, true},
                                         AspectCase{{1001, 2000}, false, false},
                                         AspectCase{{1000, 1000}, false, false}));

// Each call creates a new object, and the tests compare the shared pointers, so equality means the
// very same region and not one with equal contents.
ImageWrapper::RegionPointer region(const std::string& segmenter, int localIndex) {
  return std::make_shared<const RectangularImageRegion>(
      segmenter, localIndex, -1, std::pair<float, float>(0.1f, 0.2f), 0.5f, 0.5f);
}

// GoogleTest builds a new fixture for every test, so regions added in one test cannot show up in
// another. The constructor body runs after all members are initialised, which is why it can
// already use the three regions declared below it.
class ImageWrapperRegions : public testing::Test {
 protected:
  ImageWrapperRegions() : wrapper(noise({4, 4})) {
    // Uses both ways of adding, so the order is checked across them. Placing the other segmenter's
    // region between the two faces makes selection by name skip an entry.
    wrapper.addImageRegion(faceA);
    wrapper.addImageRegions({whole, faceB});
  }

  const ImageWrapper::RegionPointer faceA = region("faces", 0);
  const ImageWrapper::RegionPointer whole = region("entire", 0);
  const ImageWrapper::RegionPointer faceB = region("faces", 1);
  ImageWrapper wrapper;
};

TEST_F(ImageWrapperRegions, KeepsTheOrderOfAddition) {
  EXPECT_EQ(wrapper.getImageRegions(),
            (std::vector<ImageWrapper::RegionPointer>{faceA, whole, faceB}));
  EXPECT_EQ(wrapper.getImageRegionByIndex(0), faceA);
  EXPECT_EQ(wrapper.getImageRegionByIndex(2), faceB);
}

// Names are compared whole and with regard to case. An empty name selects nothing; it is not a
// shorthand for all regions.
TEST_F(ImageWrapperRegions, SelectsBySegmenterNameExactly) {
  EXPECT_EQ(wrapper.getImageRegions("faces"),
            (std::vector<ImageWrapper::RegionPointer>{faceA, faceB}));
  EXPECT_EQ(wrapper.getImageRegions("entire"), (std::vector<ImageWrapper::RegionPointer>{whole}));
  EXPECT_TRUE(wrapper.getImageRegions("face").empty());
  EXPECT_TRUE(wrapper.getImageRegions("Faces").empty());
  EXPECT_TRUE(wrapper.getImageRegions("").empty());
}

// A null anywhere rejects the whole batch: the valid region in front of it must not remain either,
// so the list still holds two faces afterwards. Readers of the list can therefore rely on non-null
// entries.
TEST_F(ImageWrapperRegions, RejectsANullRegionWhenItIsAdded) {
  EXPECT_THROW(wrapper.addImageRegion(nullptr), std::invalid_argument);
  EXPECT_THROW(wrapper.addImageRegions({region("faces", 2), nullptr}), std::invalid_argument);
  EXPECT_EQ(wrapper.getImageRegions(),
            (std::vector<ImageWrapper::RegionPointer>{faceA, whole, faceB}));
  EXPECT_EQ(wrapper.getImageRegions("faces").size(), 2u);
}

// With three regions the valid positions are 0 to 2. NO_REGION_INDEX gets a message of its own,
// while other negative positions are reported as out of bounds like those past the end.
TEST_F(ImageWrapperRegions, RejectsPositionsOutsideTheList) {
  const std::string prefix = "ImageWrapper::getImageRegionByIndex(const int index): ";
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>(
                [&] { wrapper.getImageRegionByIndex(ImageWrapper::NO_REGION_INDEX); }),
            prefix + "NO_REGION_INDEX invalid!");
  // 3 equals the number of regions and is thus the first position past the end.
  for (const int position : {3, 4, -2, -1000}) {
    EXPECT_EQ(
        vyr::test::messageOf<std::runtime_error>([&] { wrapper.getImageRegionByIndex(position); }),
        prefix + "Index out ouf bounds!");
  }
}

}  // namespace
