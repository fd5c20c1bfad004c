/*
 * Checks an image decoder from the outside: pictures are written to a temporary folder, whole or
 * deliberately damaged, read back through decodeImage, and compared in type, size and pixels, or
 * in the failure they raise. Tables of cases carry functions that make the file and, for readable
 * formats, the expected picture, so one test body serves many formats. Tests built on the sample
 * photograph begin with a skip macro, while those that draw their own picture run without it. The
 * footprint tests at the end need no folder: they pass encoded bytes straight to decodingFootprint
 * and compare its prediction with a sum worked out by hand.
 */
#include "decode/ImageDecoder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/ThrownMessage.hpp"

#include "decode/SkipReason.hpp"

namespace vyr::host {
namespace {

using test::TemporaryFolder;

// imread reports a missing file by returning an empty image, not by throwing, so a test that calls
// this, directly or through a helper, has to run the skip macro first.
cv::Mat baboon() { return cv::imread(test::samplePhotograph("baboon.jpg").string()); }

// The largest absolute difference in any channel of any pixel, so a single wrong pixel shows and
// 0.0 means identical. cv::norm throws when sizes or types differ, which is why callers assert the
// size or type beforehand.
double largestDifference(const cv::Mat& first, const cv::Mat& second) {
  return cv::norm(first, second, cv::NORM_INF);
}

// Both functions are given the same photograph: one makes what goes into the file, the other what
// must come out. A 16-bit case, for example, stores sixteenBits but expects same.
struct ReadableCase {
  std::string name;
  std::string fileName;
  std::function<cv::Mat(const cv::Mat&)> stored;  // what is written, made from the photograph
  int expectedType;
  std::function<cv::Mat(const cv::Mat&)> expected;  // what decoding must give
  double tolerance;
};

cv::Mat same(const cv::Mat& image) { return image; }

// Serves as stored picture and as expectation alike, so a grey file is compared with the very
// conversion it was written from and can be held to a tolerance of 0.0.
cv::Mat grey(const cv::Mat& image) {
  cv::Mat result;
  cv::cvtColor(image, result, cv::COLOR_BGR2GRAY);
  return result;
}

// The factor 257 repeats a byte in both halves of the 16-bit value: 0x12 becomes 0x1212, and 255
// becomes 65535. Reducing to 8 bits therefore gives the original back exactly, whether by taking
// the high byte or by dividing by 257.
cv::Mat sixteenBits(const cv::Mat& image) {
  cv::Mat result;
  image.convertTo(result, CV_16U, 257.0);
  return result;
}

// The conversion adds an opaque alpha channel, which is then overwritten with 17; the colours stay
// as they were, not multiplied by alpha. With so little opacity, a decoder that merely dropped the
// alpha would be far off: black would stay 0 instead of showing as 238.
cv::Mat withAlpha(const cv::Mat& image) {
  cv::Mat result;
  cv::cvtColor(image, result, cv::COLOR_BGR2BGRA);
  result.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 17; });
  return result;
}

// The grey conversion comes first, at 8 bits, so that its rounding is the same as in the expected
// picture; converting 16-bit colours could round differently.
cv::Mat greySixteenBits(const cv::Mat& image) { return sixteenBits(grey(image)); }

// What withAlpha's pixels look like on a white page: 17/255 of the colour, the rest white.
cv::Mat seenOverWhite(const cv::Mat& image) {
  // The added term is 238, the white that shows through: 0 becomes 238, 100 becomes 244.67 and
  // rounds to 245, and 255 stays 255. The cases using this allow a difference of 1 for another way
  // of rounding.
  cv::Mat result;
  image.convertTo(result, CV_8U, 17.0 / 255.0, 255.0 * (255.0 - 17.0) / 255.0);
  return result;
}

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
  // Asserted, not just expected, because the pixel comparison below throws on pictures of
  // different sizes.
  ASSERT_EQ(decoded.size(), photograph.size());
  EXPECT_LE(largestDifference(decoded, testCase.expected(photograph)), testCase.tolerance);
}

// The last function turns each case's name into part of the test's name, so names must be unique
// within the table and made of letters, digits and underscores. File names may repeat, since each
// case makes its own folder.
INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, ReadableFormats,
    testing::Values(ReadableCase{"Png", "a.png", same, CV_8UC3, same, 0.0},
                    ReadableCase{"Tiff", "a.tif", same, CV_8UC3, same, 0.0},
                    ReadableCase{"UpperCaseTiff", "a.TIFF", same, CV_8UC3, same, 0.0},
                    ReadableCase{"GreyPng", "a.png", grey, CV_8UC1, grey, 0.0},
                    ReadableCase{"SixteenBitPng", "a.png", sixteenBits, CV_8UC3, same, 0.0},
                    ReadableCase{"SixteenBitTiff", "a.tiff", sixteenBits, CV_8UC3, same, 0.0},
                    ReadableCase{"SixteenBitGreyPng", "a.png", greySixteenBits, CV_8UC1, grey, 0.0},
                    ReadableCase{"PngWithAlpha", "a.png", withAlpha, CV_8UC3, seenOverWhite, 1.0},
                    ReadableCase{"TiffWithAlpha", "a.tif", withAlpha, CV_8UC3, seenOverWhite, 1.0}),
    [](const testing::TestParamInfo<ReadableCase>& info) { return info.param.name; });

TEST(ImageDecoder, DecodesLosslessWebpExactly) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const TemporaryFolder folder;
  const cv::Mat photograph = baboon();
  const auto file = folder.get() / "a.webp";
  // A quality above 100 selects lossless coding.
  ASSERT_TRUE(cv::imwrite(file.string(), photograph, {cv::IMWRITE_WEBP_QUALITY, 101}));
  const cv::Mat decoded = decodeImage(file);
  // A grey or four-channel result has to stop the test here, as the comparison below requires
  // equal types.
  ASSERT_EQ(decoded.type(), CV_8UC3);
  EXPECT_EQ(largestDifference(decoded, photograph), 0.0);
}

struct OrientationCase {
  std::uint16_t orientation;
  // True when the orientation includes a quarter turn, which exchanges width and height.
  bool sidesSwapped;
};

class ExifOrientations : public testing::TestWithParam<OrientationCase> {};

// Looks at the size alone, so it tells a quarter turn from none but not 6 from 8, nor 3 from 1.
// The tests that look at brightness further down tell those apart.
TEST_P(ExifOrientations, TurnsThePictureUpright) {
  const TemporaryFolder folder;
  // A wide picture whose left half is dark and right half bright shows where it was turned.
  cv::Mat picture(60, 100, CV_8UC3, cv::Scalar::all(20));
  // colRange is half-open and shares the picture's pixels, so this paints columns 50 to 99 of the
  // picture itself.
  picture.colRange(50, 100).setTo(cv::Scalar::all(230));
  const auto file = folder.get() / "turned.jpg";
  test::writeJpegWithOrientation(file, picture, GetParam().orientation);

  const cv::Mat decoded = decodeImage(file);

  if (GetParam().sidesSwapped) {
    // cv::Size takes width first, whereas the cv::Mat constructor takes rows first: the picture
    // made as (60, 100) is 100 wide and 60 high, and a quarter turn makes it 60 wide and 100 high.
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
  // After a clockwise quarter turn, stored column x is shown as row x, so the edge at column 50
  // lies at row 50. Rows 40 to 59 are left out to keep JPEG blur around the edge out of the means,
  // and the limits leave 40 levels of room from 20 and 230.
  EXPECT_LT(cv::mean(decoded.rowRange(0, 40))[0], 60.0);
  EXPECT_GT(cv::mean(decoded.rowRange(60, 100))[0], 190.0);
}

enum class Corner { TOP_LEFT, TOP_RIGHT, BOTTOM_RIGHT, BOTTOM_LEFT };

// Two neighbouring corners are enough to name an orientation: the first can go to four places and
// the second then to two beside it, which makes the eight EXIF values distinct.
struct UprightCase {
  std::uint16_t orientation;
  // Where the stored picture's top-left and top-right corners are to be shown.
  Corner topLeftShownAt;
  Corner topRightShownAt;
};

// Averages an 8 x 8 square in the given corner, first channel only, which suffices for a picture
// of greys. The image must measure at least 8 pixels each way, or the rectangle falls outside it
// and OpenCV throws.
double cornerMean(const cv::Mat& image, Corner corner) {
  constexpr int SIDE = 8;
  const int x =
      corner == Corner::TOP_RIGHT || corner == Corner::BOTTOM_RIGHT ? image.cols - SIDE : 0;
  const int y =
      corner == Corner::BOTTOM_LEFT || corner == Corner::BOTTOM_RIGHT ? image.rows - SIDE : 0;
  return cv::mean(image(cv::Rect(x, y, SIDE, SIDE)))[0];
}

// Every orientation in every format the host reads, against what the EXIF definition of each
// value says: a bright top-left and a dark top-right corner show both turn and mirror.
TEST(ImageDecoder, ShowsEveryExifOrientationOfEveryFormatUpright) {
  const TemporaryFolder folder;
  // The background of 128 lies between the two limits used below, 25 and 230, so a patch shown in
  // the wrong corner fails the check. The patches are 12 pixels wide against the 8 that are
  // measured, which keeps lossy coding's blur at their edges out of the mean.
  cv::Mat picture(40, 60, CV_8UC3, cv::Scalar::all(128));
  picture(cv::Rect(0, 0, 12, 12)).setTo(cv::Scalar::all(250));
  picture(cv::Rect(48, 0, 12, 12)).setTo(cv::Scalar::all(5));
  // Value 6, for example, is a quarter turn clockwise: the stored top-left corner moves to the top
  // right, and the stored top-right corner to the bottom right.
  const std::vector<UprightCase> cases = {{1, Corner::TOP_LEFT, Corner::TOP_RIGHT},
                                          {2, Corner::TOP_RIGHT, Corner::TOP_LEFT},
                                          {3, Corner::BOTTOM_RIGHT, Corner::BOTTOM_LEFT},
                                          {4, Corner::BOTTOM_LEFT, Corner::BOTTOM_RIGHT},
                                          {5, Corner::TOP_LEFT, Corner::BOTTOM_LEFT},
                                          {6, Corner::TOP_RIGHT, Corner::BOTTOM_RIGHT},
                                          {7, Corner::BOTTOM_RIGHT, Corner::TOP_RIGHT},
                                          {8, Corner::BOTTOM_LEFT, Corner::TOP_LEFT}};
  for (const char* extension : {".jpg", ".png", ".tif", ".webp"}) {
    for (const UprightCase& c : cases) {
      const auto file = folder.get() / ("turned" + std::to_string(c.orientation) + extension);
      test::writeWithOrientation(file, picture, c.orientation);
      const cv::Mat decoded = decodeImage(file);
      // Values 5 to 8 exchange the sides, so the 60 x 40 picture is shown as 40 x 60.
      const bool turned = c.orientation >= 5;
      EXPECT_EQ(decoded.size(), turned ? cv::Size(40, 60) : cv::Size(60, 40))
          << extension << " orientation " << c.orientation;
      EXPECT_GT(cornerMean(decoded, c.topLeftShownAt), 230.0)
          << extension << " orientation " << c.orientation;
      EXPECT_LT(cornerMean(decoded, c.topRightShownAt), 25.0)
          << extension << " orientation " << c.orientation;
    }
  }
}

struct BrokenCase {
  std::string name;
  // Puts the broken file into the folder and returns the path to decode; for a missing file it
  // returns a path where nothing was made.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  std::string expectedMessage;
  // The defaults let a row leave out the reason and the format when the file is simply unreadable;
  // the format is filled in for the GIF case.
  SkipReason expectedReason = SkipReason::UNREADABLE;
  std::string expectedFormat = {};
};

class BrokenFiles : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFiles, ThrowsAMessageThatSaysWhatIsWrong) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const TemporaryFolder folder;
  // Made before the try block, so an error while preparing the file cannot be taken for the
  // decoder's own failure.
  const auto file = GetParam().make(folder.get());
  try {
    decodeImage(file);
    ADD_FAILURE() << "decoded";
  } catch (const DecodeFailure& failure) {
    // The whole text is compared, and it holds no path, which would differ with each temporary
    // folder.
    EXPECT_EQ(failure.what(), GetParam().expectedMessage);
    EXPECT_EQ(skipReasonName(failure.reason), skipReasonName(GetParam().expectedReason));
    EXPECT_EQ(failure.format, GetParam().expectedFormat);
  }
}

std::filesystem::path truncatedJpeg(const std::filesystem::path& folder) {
  test::writeTruncatedCopy(test::samplePhotograph("baboon.jpg"), folder / "cut.jpg", 0.6);
  return folder / "cut.jpg";
}

// A progressive JPEG spreads the picture over several scans, each refining the last, so a file cut
// late may still give a complete but coarse picture. This case requires that such a file is
// refused as well.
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

std::vector<std::uint8_t> photographBytes() {
  return test::readBytes(test::samplePhotograph("baboon.jpg"));
}

// The first half with an end marker after it passes the file's layout check; only the
// decoder can tell that the data stops early.
std::filesystem::path halfJpegWithEndMarker(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> bytes = photographBytes();
  bytes.resize(bytes.size() / 2);
  // 0xFF 0xD9 is the JPEG end-of-image marker.
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  test::writeBytes(folder / "half.jpg", bytes);
  return folder / "half.jpg";
}

std::filesystem::path jpegWithFlippedBits(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> bytes = photographBytes();
  // Starts a third of the way in to leave the headers alone and stops 100 bytes early to keep the
  // end marker. A 0xFF and the byte after it are not touched, so existing markers and stuffed
  // bytes survive. The expected message quotes an exact count of extraneous bytes, so changing the
  // start, the step or the flipped bit changes that text too.
  for (std::size_t position = bytes.size() / 3; position < bytes.size() - 100; position += 997) {
    if (bytes[position] != 0xFF && bytes[position - 1] != 0xFF) {
      bytes[position] ^= 0x10U;
    }
  }
  test::writeBytes(folder / "flipped.jpg", bytes);
  return folder / "flipped.jpg";
}

// A frame header claiming twice the height: the data ends before the picture does.
std::filesystem::path jpegClaimingALargerFrame(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> bytes = photographBytes();
  // The search begins after the two-byte start marker and takes the first 0xFF 0xC0 (baseline) or
  // 0xFF 0xC2 (progressive) pair as the frame header. From there, two marker bytes, two of length
  // and one of precision put the big-endian height at offset 5. A height of 512, stored as 02 00,
  // becomes 1024, stored as 04 00.
  for (std::size_t position = 2; position + 9 < bytes.size(); ++position) {
    if (bytes[position] == 0xFF && (bytes[position + 1] == 0xC0 || bytes[position + 1] == 0xC2)) {
      const unsigned height = (unsigned{bytes[position + 5]} << 8U) | bytes[position + 6];
      bytes[position + 5] = static_cast<std::uint8_t>((2 * height) >> 8U);
      bytes[position + 6] = static_cast<std::uint8_t>((2 * height) & 0xFFU);
      break;
    }
  }
  test::writeBytes(folder / "taller.jpg", bytes);
  return folder / "taller.jpg";
}

// Headers declaring 20000 x 20000 pixels (1.2 GB of BGR) in front of a small picture: refused
// before the decoder allocates anything.
void declareLargeSize(std::vector<std::uint8_t>& bytes, std::size_t widthAt, std::size_t heightAt,
                      int byteCount, bool bigEndian, std::uint32_t width, std::uint32_t height) {
  // Overwrites both fields in place, so the vector must already reach past them. The shift picks
  // one byte of the value for each position: 20000 is 0x4E20, written as 00 00 4E 20 in four
  // big-endian bytes, while 19999 in three little-endian bytes is 1F 4E 00.
  for (const auto& [position, value] :
       {std::make_pair(widthAt, width), std::make_pair(heightAt, height)}) {
    for (int byte = 0; byte < byteCount; ++byte) {
      const int shift = 8 * (bigEndian ? byteCount - 1 - byte : byte);
      bytes[position + static_cast<std::size_t>(byte)] =
          static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift));
    }
  }
}

std::filesystem::path pngDeclaringTooManyPixels(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(9)), bytes);
  // Eight bytes of signature, four of chunk length and four of chunk type put the width at 16 and
  // the height at 20. The header chunk's checksum is not renewed, yet the pixel count is the
  // expected complaint, so the size has to be judged before the checksum.
  declareLargeSize(bytes, 16, 20, 4, true, 20000, 20000);
  test::writeBytes(folder / "large.png", bytes);
  return folder / "large.png";
}

std::filesystem::path tiffDeclaringTooManyPixels(const std::filesystem::path& folder) {
  test::writeWithOrientation(folder / "small.tif", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(9)), 1);
  // The directory starts with a two-byte count, and each entry takes 12 bytes with its value in
  // the last four. The width is therefore at 8 + 2 + 8 = 18 and the height 12 bytes later, at 30.
  std::vector<std::uint8_t> bytes = test::readBytes(folder / "small.tif");
  // The first two entries of the directory at 8 are the width and the height, as LONG values.
  declareLargeSize(bytes, 8 + 2 + 8, 8 + 2 + 12 + 8, 4, false, 20000, 20000);
  test::writeBytes(folder / "large.tif", bytes);
  return folder / "large.tif";
}

std::filesystem::path webpDeclaringTooManyPixels(const std::filesystem::path& folder) {
  // Written with an orientation because a WebP file holding EXIF data needs the extended header,
  // and that header is where the canvas size patched below is stored.
  test::writeWithOrientation(folder / "small.webp", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(9)), 1);
  std::vector<std::uint8_t> bytes = test::readBytes(folder / "small.webp");
  // The extended header's canvas size, each side less one in 24 bits.
  declareLargeSize(bytes, 24, 27, 3, false, 19999, 19999);
  test::writeBytes(folder / "large.webp", bytes);
  return folder / "large.webp";
}

std::filesystem::path jpegDeclaringTooManyPixels(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> bytes = photographBytes();
  for (std::size_t position = 2; position + 9 < bytes.size(); ++position) {
    if (bytes[position] == 0xFF && bytes[position + 1] == 0xC0) {
      // In a JPEG frame header the height precedes the width, at offsets 5 and 7, each in two
      // big-endian bytes.
      declareLargeSize(bytes, position + 7, position + 5, 2, true, 20000, 20000);
      break;
    }
  }
  test::writeBytes(folder / "large.jpg", bytes);
  return folder / "large.jpg";
}

std::filesystem::path fileBeyondTheSizeBound(const std::filesystem::path& folder) {
  test::writeBytes(folder / "huge.png", {});
  // Growing the file by resizing fills it with zeros without writing a gigabyte from memory. The
  // size is 1024 MiB plus one byte, the smallest that is over the bound.
  std::filesystem::resize_file(folder / "huge.png", (std::uintmax_t{1} << 30U) + 1);
  return folder / "huge.png";
}

std::filesystem::path pngWithAChecksumError(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".png", baboon(), bytes);
  // In a photograph of this size the middle byte falls in the compressed image data, and XOR with
  // 0xFF is certain to change it, so the checksum of its IDAT chunk no longer matches.
  bytes[bytes.size() / 2] ^= 0xFFU;
  test::writeBytes(folder / "damaged.png", bytes);
  return folder / "damaged.png";
}

std::filesystem::path textFile(const std::filesystem::path& folder) {
  const std::string text = "not a picture\n";
  // The name ends in .jpg although the content is text: the expected reason, NOT_AN_IMAGE, must
  // come from the content.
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

std::filesystem::path aDanglingLink(const std::filesystem::path& folder) {
  // The target is never made, so the link exists but leads nowhere; it must be reported in the
  // same words as a missing file.
  std::filesystem::create_symlink(folder / "gone.jpg", folder / "link.jpg");
  return folder / "link.jpg";
}

std::filesystem::path gifFile(const std::filesystem::path& folder) {
  // The first bytes of a GIF file, and a name that does not say so.
  test::writeBytes(folder / "animation.img", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  return folder / "animation.img";
}

const std::filesystem::path SAMPLES = VYR_FORMAT_SAMPLES;

std::filesystem::path truncatedHeic(const std::filesystem::path& folder) {
  // The part that is kept still lists where the coded data lies, and that points past the cut.
  // libheif's complaint about this, with its file position, is quoted in the expected message, so
  // it depends on this sample and this cut.
  test::writeTruncatedCopy(SAMPLES / "photograph.heic", folder / "cut.heic", 0.5);
  return folder / "cut.heic";
}

std::filesystem::path truncatedDng(const std::filesystem::path& folder) {
  test::writeTruncatedCopy(SAMPLES / "photograph.dng", folder / "cut.dng", 0.5);
  return folder / "cut.dng";
}

// The bound is 2 to the power of 28, or 16384 x 16384 pixels; 20000 x 20000 makes 400000000. The
// PNG, TIFF, WebP and JPEG cases share this text, so the limit must be worded alike for each.
const std::string TOO_MANY_PIXELS =
    "declares 20000 x 20000 pixels, more than the 268435456 that are decoded";
const std::string NOT_AN_IMAGE = "is not an image in a format that can be read, or is damaged";

// Several expected messages quote libjpeg or libheif word for word, so a library that words its
// errors differently, or another sample photograph, calls for new texts here.
INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, BrokenFiles,
    testing::Values(
        BrokenCase{"TruncatedJpeg", truncatedJpeg, "is a truncated or damaged JPEG file"},
        BrokenCase{"TruncatedProgressiveJpeg", truncatedProgressiveJpeg,
                   "is a truncated or damaged JPEG file"},
        BrokenCase{"HalfJpegWithEndMarker", halfJpegWithEndMarker,
                   "is a damaged JPEG file (Corrupt JPEG data: premature end of data "
                   "segment)"},
        BrokenCase{"JpegWithFlippedBits", jpegWithFlippedBits,
                   "is a damaged JPEG file (Corrupt JPEG data: 4546 extraneous bytes "
                   "before marker 0xd9)"},
        BrokenCase{"JpegClaimingALargerFrame", jpegClaimingALargerFrame,
                   "is a damaged JPEG file (Corrupt JPEG data: premature end of data "
                   "segment)"},
        BrokenCase{"TruncatedPng", truncatedPng, "is a truncated PNG file"},
        BrokenCase{"PngWithAChecksumError", pngWithAChecksumError,
                   "is a damaged PNG file (checksum error in chunk IDAT)"},
        BrokenCase{"PngDeclaringTooManyPixels", pngDeclaringTooManyPixels, TOO_MANY_PIXELS},
        BrokenCase{"TiffDeclaringTooManyPixels", tiffDeclaringTooManyPixels, TOO_MANY_PIXELS},
        BrokenCase{"WebpDeclaringTooManyPixels", webpDeclaringTooManyPixels, TOO_MANY_PIXELS},
        BrokenCase{"JpegDeclaringTooManyPixels", jpegDeclaringTooManyPixels, TOO_MANY_PIXELS},
        BrokenCase{"FileBeyondTheSizeBound", fileBeyondTheSizeBound,
                   "is larger than 1024 MiB, more than an image file that can be rated"},
        BrokenCase{"TextFile", textFile, NOT_AN_IMAGE, SkipReason::NOT_AN_IMAGE},
        BrokenCase{"EmptyFile", emptyFile, "is empty"},
        BrokenCase{"MissingFile", missingFile, "does not exist"},
        BrokenCase{"Folder", aFolder, "is a folder that cannot be read"},
        BrokenCase{"Pipe", aPipe, "is not a regular file", SkipReason::NOT_AN_IMAGE},
        BrokenCase{"Gif", gifFile, "is a GIF image, a format that is not rated",
                   SkipReason::UNSUPPORTED_FORMAT, "GIF"},
        BrokenCase{"TruncatedHeic", truncatedHeic,
                   "is a HEIC file that cannot be decoded (Invalid input: Unexpected end of "
                   "file: Extent in iloc box references data outside of file bounds (points to "
                   "file position 359))"},
        BrokenCase{"TruncatedDng", truncatedDng,
                   "is a camera RAW file that cannot be unpacked (Input/output error)"},
        BrokenCase{"DanglingLink", aDanglingLink, "does not exist"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(ImageDecoder, ReportsAFileWithoutReadPermission) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  // Permission bits do not hold the superuser back, so the file would open and the expected
  // failure would not come.
  if (geteuid() == 0) {
    GTEST_SKIP() << "the superuser reads every file";
  }
  const TemporaryFolder folder;
  const auto file = folder.get() / "locked.png";
  test::writeImage(file, baboon());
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

  // The cut falls in the photograph's own data, while the thumbnail's end marker near the front is
  // still there. A check content with any end marker would accept this file.
  bytes.resize(bytes.size() * 2 / 3);
  test::writeBytes(folder.get() / "cut.jpg", bytes);
  EXPECT_THROW(decodeImage(folder.get() / "cut.jpg"), std::runtime_error);
}

// The least size is what the result must still cover; the expected size is what remains after the
// strongest reduction that does so.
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

// JPEG sides shrink to an eighth, a quarter or a half. With 3200 x 2400 stored, an eighth is 400 x
// 300, which covers 400 x 300 but not 401 x 300, so the latter gets a quarter, 800 x 600. The
// portrait case gives 600 x 800 for a least size of 768 x 512, which it covers only when that is
// turned. Odd sides round up: half of 1601 is 801.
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
  // The reference is decoded from the same file, not taken from the picture before coding, so JPEG
  // losses weigh on both sides of the comparison.
  const cv::Mat whole = decodeImage(file);
  cv::Mat averaged;
  cv::resize(whole, averaged, {400, 300}, 0.0, 0.0, cv::INTER_AREA);
  cv::Mat sampled;
  cv::resize(whole, sampled, {400, 300}, 0.0, 0.0, cv::INTER_NEAREST);
  const cv::Mat reduced = decodeImage(file, cv::Size(400, 300));
  // The L1 norm adds up all three channels but is divided by the number of pixels, so the limit of
  // 3.0 below means one level per channel on average. The second expectation also shows that the
  // texture is strong enough to tell averaging from sampling.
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
  const cv::Mat decoded = decodeImage(file, cv::Size(768, 512));
  // A quarter, 400 x 300, would not cover the least size, so the stored 1600 x 1200 is halved to
  // 800 x 600 and then turned to 600 x 800. The edge between dark and bright lands at row 400,
  // inside the band left out of the means below.
  ASSERT_EQ(decoded.size(), cv::Size(600, 800));
  EXPECT_LT(cv::mean(decoded.rowRange(0, 350))[0], 60.0);
  EXPECT_GT(cv::mean(decoded.rowRange(450, 800))[0], 190.0);
}

TEST(ImageDecoder, StillRejectsATruncatedJpegWhenReducing) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const TemporaryFolder folder;
  test::writeTruncatedCopy(test::samplePhotograph("baboon.jpg"), folder.get() / "cut.jpg", 0.6);
  // The photograph is 512 x 512, so this least size permits the strongest reduction, an eighth;
  // the missing data must be noticed even then.
  EXPECT_THROW(decodeImage(folder.get() / "cut.jpg", cv::Size(64, 64)), std::runtime_error);
}

}  // namespace
}  // namespace vyr::host

namespace vyr::host {
namespace {

std::vector<std::uint8_t> encoded(const std::string& extension, const cv::Mat& image,
                                  const std::vector<int>& parameters = {}) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(extension, image, bytes, parameters);
  return bytes;
}

// The footprint is known from the header, before anything is decoded, and bounds what the
// decoding holds: the pixels at their depth, the 8-bit copy, a progressive decoder's
// coefficients.
TEST(DecodingFootprint, FollowsTheDeclaredSizeDepthAndCoding) {
  const cv::Mat colour(600, 800, CV_8UC3, cv::Scalar(10, 20, 30));
  const std::uint64_t pixels = 600 * 800;
  cv::Mat deep;
  cv::cvtColor(colour, deep, cv::COLOR_BGR2BGRA);
  // No scale is given, so the values stay small; that does not matter, as the expected footprint
  // depends on size, depth and channels and not on pixel values.
  deep.convertTo(deep, CV_16U);
  // For 800 x 600, or 480000 pixels, the 8-bit PNG counts 3 bytes as decoded and 3 for the copy,
  // 2880000 in all. Four 16-bit channels make 8 + 3 bytes a pixel. A JPEG reduced to a quarter on
  // each side keeps a sixteenth of the pixels, 90000 bytes, but a progressive one still adds 6
  // bytes for each full-size pixel, since its coefficients are not reduced.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<cv::Size> leastSize;
    std::uint64_t decoded;  // beyond the file's own bytes
  } cases[] = {
      {"8-bit PNG", encoded(".png", colour), std::nullopt, (3 + 3) * pixels},
      {"16-bit PNG with alpha", encoded(".png", deep), std::nullopt, (8 + 3) * pixels},
      {"TIFF, at the deepest it may be", encoded(".tif", colour), std::nullopt, (8 + 3) * pixels},
      {"WebP", encoded(".webp", colour), std::nullopt, (8 + 3) * pixels},
      {"baseline JPEG", encoded(".jpg", colour), std::nullopt, 3 * pixels},
      {"baseline JPEG reduced to a quarter", encoded(".jpg", colour), cv::Size(200, 150),
       3 * pixels / 16},
      {"progressive JPEG reduced to a quarter",
       encoded(".jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), cv::Size(200, 150),
       3 * pixels / 16 + 6 * pixels},
      {"a file without a size", {'G', 'I', 'F', '8', '9', 'a'}, std::nullopt, 0},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(decodingFootprint(example.bytes, example.leastSize),
              example.bytes.size() + example.decoded)
        << example.what;
  }
}

// A file that declares an image of 16000 x 16000 pixels in a few hundred bytes counts what its
// pixels will take, not what the file takes.
TEST(DecodingFootprint, CountsTheDeclaredPixelsOfATinyFile) {
  std::vector<std::uint8_t> bytes = encoded(".png", cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0)));
  // IHDR's width and height, big-endian, from byte 16 on.
  for (const std::size_t field : {16U, 20U}) {
    // 0x3E80 is 16000. The resulting 256000000 pixels stay just under the decoder's limit of
    // 268435456, and at 3 + 3 bytes each they count 1536000000 bytes.
    bytes[field] = 0;
    bytes[field + 1] = 0;
    bytes[field + 2] = 0x3E;
    bytes[field + 3] = 0x80;
  }
  EXPECT_EQ(decodingFootprint(bytes), bytes.size() + 6ULL * 16000 * 16000);
}

}  // namespace
}  // namespace vyr::host
