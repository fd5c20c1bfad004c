/*
 * Checks the image decoder against files that each test makes in its own temporary folder.
 * Pictures are written in several formats, depths and EXIF orientations, decoded, and compared
 * with what the same source picture should give; broken files must raise an error with an exact
 * text. The last part passes a least size as well, which lets a JPEG be decoded at a half, a
 * quarter or an eighth of its sides. Tests that need the sample photograph skip when it is not
 * installed, while the orientation tests draw their own pictures and run regardless.
 */
#include "ImageDecoder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"
#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

using test::TemporaryFolder;

// cv::imread returns an empty matrix instead of throwing when the file is absent, so tests skip
// before they get here.
cv::Mat baboon() { return cv::imread(test::samplePhotograph("baboon.jpg").string()); }

// The largest difference of a single channel value, not an average, so one wrong pixel shows.
// cv::norm throws when sizes or types differ, so callers check those first.
double largestDifference(const cv::Mat& first, const cv::Mat& second) {
  return cv::norm(first, second, cv::NORM_INF);
}

// One format to write and read back. Both functions start from the same photograph: `stored` makes
// the file's content, `expected` the picture that decoding it must give, so a case can say that
// depth or alpha is lost and nothing else.
struct ReadableCase {
  std::string name;
  std::string fileName;
  std::function<cv::Mat(const cv::Mat&)> stored;  // what is written, made from the photograph
  int expectedType;
  std::function<cv::Mat(const cv::Mat&)> expected;  // what decoding must give
  double tolerance;
};

cv::Mat same(const cv::Mat& image) { return image; }

cv::Mat grey(const cv::Mat& image) {
  cv::Mat result;
  cv::cvtColor(image, result, cv::COLOR_BGR2GRAY);
  return result;
}

// 257 is 65535 / 255, so the full range maps onto the full range: 0 stays 0 and 255 becomes 65535.
// A value of 200 becomes 51400, whose high byte is 200 again, so going back to eight bits can be
// exact. The channel count is kept.
cv::Mat sixteenBits(const cv::Mat& image) {
  cv::Mat result;
  image.convertTo(result, CV_16U, 257.0);
  return result;
}

// The alpha of 17 is almost transparent. As the cases expect the unchanged colours, a decoder that
// blended the picture with a background would be far off; alpha must simply be dropped.
cv::Mat withAlpha(const cv::Mat& image) {
  cv::Mat result;
  cv::cvtColor(image, result, cv::COLOR_BGR2BGRA);
  result.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 17; });
  return result;
}

// Grey first, then widened: the rounding of the grey conversion happens once, at eight bits,
// exactly as in the expected picture.
cv::Mat greySixteenBits(const cv::Mat& image) { return sixteenBits(grey(image)); }

class ReadableFormats : public testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableFormats, DecodesToEightBitBgrOrGrey) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const ReadableCase& testCase = GetParam();
  const TemporaryFolder folder;
  const cv::Mat photograph = baboon();
  const auto file = folder.get() / testCase.fileName;
  test::writeImage(file, testCase.stored(photograph));

  const cv::Mat decoded = decodeImage(file);

  EXPECT_EQ(decoded.type(), testCase.expectedType);
  // Stops the test here on a mismatch, since the comparison below cannot be made between different
  // sizes.
  ASSERT_EQ(decoded.size(), photograph.size());
  EXPECT_LE(largestDifference(decoded, testCase.expected(photograph)), testCase.tolerance);
}

// The formats here are lossless, so each tolerance is zero. The case name becomes part of the test
// name and must therefore be unique and made of letters and digits; file names may repeat, as each
// test has its own folder.
INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, ReadableFormats,
    testing::Values(ReadableCase{"Png", "a.png", same, CV_8UC3, same, 0.0},
                    ReadableCase{"Tiff", "a.tif", same, CV_8UC3, same, 0.0},
                    ReadableCase{"UpperCaseTiff", "a.TIFF", same, CV_8UC3, same, 0.0},
                    ReadableCase{"GreyPng", "a.png", grey, CV_8UC1, grey, 0.0},
                    ReadableCase{"SixteenBitPng", "a.png", sixteenBits, CV_8UC3, same, 0.0},
                    ReadableCase{"SixteenBitTiff", "a.tiff", sixteenBits, CV_8UC3, same, 0.0},
                    ReadableCase{"SixteenBitGreyPng", "a.png", greySixteenBits, CV_8UC1, grey, 0.0},
                    ReadableCase{"PngWithAlpha", "a.png", withAlpha, CV_8UC3, same, 0.0},
                    ReadableCase{"TiffWithAlpha", "a.tif", withAlpha, CV_8UC3, same, 0.0}),
    [](const testing::TestParamInfo<ReadableCase>& info) { return info.param.name; });

TEST(ImageDecoder, DecodesLosslessWebpExactly) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const TemporaryFolder folder;
  const cv::Mat photograph = baboon();
  const auto file = folder.get() / "a.webp";
  // A quality above 100 selects lossless coding.
  ASSERT_TRUE(cv::imwrite(file.string(), photograph, {cv::IMWRITE_WEBP_QUALITY, 101}));
  const cv::Mat decoded = decodeImage(file);
  ASSERT_EQ(decoded.type(), CV_8UC3);
  EXPECT_EQ(largestDifference(decoded, photograph), 0.0);
}

struct OrientationCase {
  std::uint16_t orientation;
  bool sidesSwapped;
};

class ExifOrientations : public testing::TestWithParam<OrientationCase> {};

// The size tells a quarter turn, which makes 100 x 60 into 60 x 100, from none or a half turn. The
// direction for orientation 6 is pinned by the test that follows.
TEST_P(ExifOrientations, TurnsThePictureUpright) {
  const TemporaryFolder folder;
  // A wide picture whose left half is dark and right half bright shows where it was turned.
  cv::Mat picture(60, 100, CV_8UC3, cv::Scalar::all(20));
  picture.colRange(50, 100).setTo(cv::Scalar::all(230));
  const auto file = folder.get() / "turned.jpg";
  test::writeJpegWithOrientation(file, picture, GetParam().orientation);

  const cv::Mat decoded = decodeImage(file);

  if (GetParam().sidesSwapped) {
    EXPECT_EQ(decoded.size(), cv::Size(60, 100));
  } else {
    EXPECT_EQ(decoded.size(), cv::Size(100, 60));
  }
}

// 1: as stored; 3: turned half a turn; 6 and 8: a quarter turn either way.
INSTANTIATE_TEST_SUITE_P(ImageDecoder, ExifOrientations,
                         testing::Values(OrientationCase{1, false}, OrientationCase{3, false},
                                         OrientationCase{6, true}, OrientationCase{8, true}));

TEST(ImageDecoder, TurnsTheBrightHalfToTheTopForOrientationSix) {
  const TemporaryFolder folder;
  cv::Mat picture(60, 100, CV_8UC3, cv::Scalar::all(20));
  picture.colRange(50, 100).setTo(cv::Scalar::all(230));
  const auto file = folder.get() / "turned.jpg";
  // 6: the stored picture must be turned a quarter clockwise, so its right half ends on the
  // bottom and its left half on top.
  test::writeJpegWithOrientation(file, picture, 6);
  const cv::Mat decoded = decodeImage(file);
  ASSERT_EQ(decoded.size(), cv::Size(60, 100));
  // Stored column x ends up in row x, so the dark columns 0 to 49 fill the top rows. Rows 40 to 59
  // are left out because JPEG smears the edge at row 50, and the limits lie 40 levels from the
  // painted 20 and 230.
  EXPECT_LT(cv::mean(decoded.rowRange(0, 40))[0], 60.0);
  EXPECT_GT(cv::mean(decoded.rowRange(60, 100))[0], 190.0);
}

// `make` runs inside the test, creates the broken entry in the given folder and returns its path;
// the message is compared as a whole and holds no path.
struct BrokenCase {
  std::string name;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  std::string expectedMessage;
};

class BrokenFiles : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFiles, ThrowsAMessageThatSaysWhatIsWrong) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const TemporaryFolder folder;
  // Made outside the try block, so a failure while preparing the file is not taken for the
  // decoder's error.
  const auto file = GetParam().make(folder.get());
  try {
    decodeImage(file);
    FAIL() << "decoded a broken file";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().expectedMessage);
  }
}

// The first 60 percent keeps the start of the file intact. libjpeg treats a premature end as a
// warning and fills in the rest, so such a file could otherwise pass as a picture.
std::filesystem::path truncatedJpeg(const std::filesystem::path& folder) {
  test::writeTruncatedCopy(test::samplePhotograph("baboon.jpg"), folder / "cut.jpg", 0.6);
  return folder / "cut.jpg";
}

// A progressive JPEG holds several scans that refine the picture, so a file cut at 80 percent may
// already cover every row, only coarser. Missing rows alone would not give the cut away.
std::filesystem::path truncatedProgressiveJpeg(const std::filesystem::path& folder) {
  const auto whole = folder / "whole.jpg";
  cv::imwrite(whole.string(), baboon(), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  test::writeTruncatedCopy(whole, folder / "cut.jpg", 0.8);
  return folder / "cut.jpg";
}

std::filesystem::path truncatedPng(const std::filesystem::path& folder) {
  const auto whole = folder / "whole.png";
  test::writeImage(whole, baboon());
  test::writeTruncatedCopy(whole, folder / "cut.png", 0.5);
  return folder / "cut.png";
}

// The name says JPEG but the content does not, and the expected message is the general one, not
// the one for a damaged JPEG.
std::filesystem::path textFile(const std::filesystem::path& folder) {
  const std::string text = "not a picture\n";
  test::writeBytes(folder / "notes.jpg", {text.begin(), text.end()});
  return folder / "notes.jpg";
}

std::filesystem::path emptyFile(const std::filesystem::path& folder) {
  test::writeBytes(folder / "empty.png", {});
  return folder / "empty.png";
}

std::filesystem::path missingFile(const std::filesystem::path& folder) {
  return folder / "missing.jpg";
}

std::filesystem::path aFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "album.jpg");
  return folder / "album.jpg";
}

std::filesystem::path aPipe(const std::filesystem::path& folder) {
  // Opening a pipe for reading would wait for a writer for ever.
  if (mkfifo((folder / "pipe.jpg").c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  return folder / "pipe.jpg";
}

// The link itself exists but its target is never created; the message must be that of a missing
// file.
std::filesystem::path aDanglingLink(const std::filesystem::path& folder) {
  std::filesystem::create_symlink(folder / "gone.jpg", folder / "link.jpg");
  return folder / "link.jpg";
}

const std::string NOT_AN_IMAGE = "is not an image in a format that can be read, or is damaged";

INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, BrokenFiles,
    testing::Values(BrokenCase{"TruncatedJpeg", truncatedJpeg,
                               "is a truncated or damaged JPEG file"},
                    BrokenCase{"TruncatedProgressiveJpeg", truncatedProgressiveJpeg,
                               "is a truncated or damaged JPEG file"},
                    BrokenCase{"TruncatedPng", truncatedPng, NOT_AN_IMAGE},
                    BrokenCase{"TextFile", textFile, NOT_AN_IMAGE},
                    BrokenCase{"EmptyFile", emptyFile, "is empty"},
                    BrokenCase{"MissingFile", missingFile, "does not exist"},
                    BrokenCase{"Folder", aFolder, "is a folder that cannot be read"},
                    BrokenCase{"Pipe", aPipe, "is not a regular file"},
                    BrokenCase{"DanglingLink", aDanglingLink, "does not exist"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(ImageDecoder, ReportsAFileWithoutReadPermission) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  // Permission bits do not stop the superuser, so decoding would succeed and the expected error
  // would not come.
  if (geteuid() == 0) {
    GTEST_SKIP() << "the superuser reads every file";
  }
  const TemporaryFolder folder;
  const auto file = folder.get() / "locked.png";
  test::writeImage(file, baboon());
  // Taken away only after writing. The folder can still be cleaned up, because removing a file
  // needs write permission on its folder, not on the file.
  std::filesystem::permissions(file, std::filesystem::perms::none);
  EXPECT_THROW(decodeImage(file), std::runtime_error);
}

TEST(ImageDecoder, KeepsAJpegWhoseThumbnailEndsBeforeTheScan) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  // A thumbnail inside the EXIF block carries its own end marker; the file is whole anyway.
  const TemporaryFolder folder;
  std::vector<std::uint8_t> thumbnail;
  cv::imencode(".jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(99)), thumbnail);
  std::vector<std::uint8_t> bytes =
      test::withThumbnailSegment(thumbnail, test::readBytes(test::samplePhotograph("baboon.jpg")));
  test::writeBytes(folder.get() / "thumbnailed.jpg", bytes);
  EXPECT_EQ(decodeImage(folder.get() / "thumbnailed.jpg").size(), cv::Size(512, 512));

  // The cut falls in the main picture, behind the small thumbnail, so the thumbnail's end marker
  // is still in the file. Accepting any end marker as proof of a whole file would let this one
  // through.
  bytes.resize(bytes.size() * 2 / 3);
  test::writeBytes(folder.get() / "cut.jpg", bytes);
  EXPECT_THROW(decodeImage(folder.get() / "cut.jpg"), std::runtime_error);
}

// `stored` is the size written to the file, `leastSize` what the decoded picture must still cover,
// and `expected` the size that results. Sizes are width, then height.
struct ReducedCase {
  std::string name;
  std::string fileName;
  cv::Size stored;
  bool grey;
  cv::Size leastSize;
  cv::Size expected;
};

class ReducedDecoding : public testing::TestWithParam<ReducedCase> {};

// A textured picture, so that a reduction that skipped pixels instead of averaging them shows.
cv::Mat texturedPicture(const cv::Size& size, bool grey) {
  cv::Mat picture;
  cv::resize(baboon(), picture, size, 0.0, 0.0, cv::INTER_CUBIC);
  // The parameter hides the function of the same name, hence the qualified call.
  return grey ? vyr::host::grey(picture) : picture;
}

TEST_P(ReducedDecoding, ReducesAJpegAsFarAsItStillCoversTheLeastSize) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const ReducedCase& testCase = GetParam();
  const TemporaryFolder folder;
  const auto file = folder.get() / testCase.fileName;
  test::writeImage(file, texturedPicture(testCase.stored, testCase.grey));

  const cv::Mat reduced = decodeImage(file, testCase.leastSize);

  EXPECT_EQ(reduced.size(), testCase.expected);
  EXPECT_EQ(reduced.channels(), testCase.grey ? 1 : 3);
}

// The strongest reduction that still covers the least size wins: 3200 x 2400 at an eighth is
// exactly 400 x 300, which is enough, but asking for 401 falls back to a quarter. The least size
// may be met turned: 1200 x 1600 halves to 600 x 800, which covers 512 x 768. Odd sides round up,
// 1601 to 801. PNG and WebP stay whole even where a quarter would do.
INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, ReducedDecoding,
    testing::Values(
        ReducedCase{
            "EighthWhenThatCovers", "large.jpg", {3200, 2400}, false, {400, 300}, {400, 300}},
        ReducedCase{"QuarterWhenAnEighthIsTooSmall",
                    "large.jpg",
                    {3200, 2400},
                    false,
                    {401, 300},
                    {800, 600}},
        ReducedCase{"HalfWhenAQuarterIsTooSmall",
                    "medium.jpg",
                    {1600, 1200},
                    false,
                    {768, 512},
                    {800, 600}},
        ReducedCase{
            "WholeWhenAHalfIsTooSmall", "small.jpg", {1000, 800}, false, {768, 512}, {1000, 800}},
        ReducedCase{"LeastSizeInEitherOrientation",
                    "portrait.jpg",
                    {1200, 1600},
                    false,
                    {768, 512},
                    {600, 800}},
        ReducedCase{"OddSidesRoundedUp", "odd.jpg", {1601, 1201}, false, {768, 512}, {801, 601}},
        ReducedCase{"GreyStaysGrey", "grey.jpg", {1600, 1200}, true, {768, 512}, {800, 600}},
        ReducedCase{"PngAlwaysWhole", "picture.png", {1600, 1200}, false, {400, 300}, {1600, 1200}},
        ReducedCase{
            "WebpAlwaysWhole", "picture.webp", {1600, 1200}, false, {400, 300}, {1600, 1200}}),
    [](const testing::TestParamInfo<ReducedCase>& info) { return info.param.name; });

TEST(ImageDecoder, ReducesToAnEighthByAveragingEachBlock) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const TemporaryFolder folder;
  const auto file = folder.get() / "large.jpg";
  test::writeImage(file, texturedPicture({3200, 2400}, false));
  const cv::Mat whole = decodeImage(file);
  cv::Mat averaged;
  // From 3200 x 2400 to 400 x 300, area interpolation averages blocks of 8 x 8 pixels, while the
  // nearest-neighbour picture below takes one pixel from each block.
  cv::resize(whole, averaged, {400, 300}, 0.0, 0.0, cv::INTER_AREA);
  cv::Mat sampled;
  cv::resize(whole, sampled, {400, 300}, 0.0, 0.0, cv::INTER_NEAREST);
  const cv::Mat reduced = decodeImage(file, cv::Size(400, 300));
  // The L1 norm sums over the three channels but total() counts pixels, so the limit of 3.0 means
  // one level per channel on average. The second check shows that the texture is strong enough to
  // tell averaging from skipping.
  const double fromAverage = cv::norm(reduced, averaged, cv::NORM_L1) / reduced.total();
  const double fromSamples = cv::norm(reduced, sampled, cv::NORM_L1) / reduced.total();
  EXPECT_LT(fromAverage, 3.0);
  EXPECT_GT(fromSamples, 3.0 * fromAverage);
}

TEST(ImageDecoder, TurnsAReducedJpegUpright) {
  const TemporaryFolder folder;
  cv::Mat picture(1200, 1600, CV_8UC3, cv::Scalar::all(20));
  picture.colRange(800, 1600).setTo(cv::Scalar::all(230));
  const auto file = folder.get() / "turned.jpg";
  test::writeJpegWithOrientation(file, picture, 6);
  // A quarter, 400 x 300, is too small for 768 x 512, so the stored 1600 x 1200 is halved to 800 x
  // 600 and then turned to 600 x 800. The edge lands at row 400, and the rows around it are left
  // out below.
  const cv::Mat decoded = decodeImage(file, cv::Size(768, 512));
  ASSERT_EQ(decoded.size(), cv::Size(600, 800));
  EXPECT_LT(cv::mean(decoded.rowRange(0, 350))[0], 60.0);
  EXPECT_GT(cv::mean(decoded.rowRange(450, 800))[0], 190.0);
}

TEST(ImageDecoder, StillRejectsATruncatedJpegWhenReducing) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const TemporaryFolder folder;
  test::writeTruncatedCopy(test::samplePhotograph("baboon.jpg"), folder.get() / "cut.jpg", 0.6);
  // An eighth of the 512 x 512 photograph is exactly 64 x 64, so this asks for the strongest
  // reduction; the check for a cut file must hold on that path too.
  EXPECT_THROW(decodeImage(folder.get() / "cut.jpg", cv::Size(64, 64)), std::runtime_error);
}

}  // namespace
}  // namespace vyr::host
