// HEIC files whose pixels are stored turned or mirrored, written at test time by libheif's own
// HEVC encoder (the one heif-enc uses) from the format samples' real photograph: the file's
// transformations (irot, imir) say how it is shown, and the decoder shows it so, once, also when
// an EXIF block in the file names the same orientation (as phones write both).
#include "decode/ImageDecoder.hpp"
#include "decode/ImageMetadata.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vyr::host {
namespace {

const std::filesystem::path SAMPLES = VYR_FORMAT_SAMPLES;

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderDeleter {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct OptionsDeleter {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

void require(const heif_error& error, const std::string& step) {
  if (error.code != heif_error_Ok) {
    throw std::runtime_error("libheif cannot " + step + ": " + error.message);
  }
}

// A little-endian EXIF block (from its byte-order mark on) of one directory with one entry: the
// orientation.
std::vector<std::uint8_t> exifWithOrientation(int orientation) {
  return {'I',  'I',  42, 0, 8, 0, 0, 0,  // header
          1,    0,                        // one entry
          0x12, 0x01, 3,  0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation),
          0,    0,    0,  0, 0, 0, 0};  // no next directory
}

// The BGR image stored as it is in a HEIC file whose transformations say to show it as EXIF
// orientation `orientation` does, with an EXIF block naming the same orientation when `withExif`.
std::vector<std::uint8_t> heicShownAs(const cv::Mat& stored, int orientation, bool withExif) {
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  heif_encoder* encoderPointer = nullptr;
  require(
      heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoderPointer),
      "find its HEVC encoder");
  const std::unique_ptr<heif_encoder, EncoderDeleter> encoder(encoderPointer);
  require(heif_encoder_set_lossy_quality(encoder.get(), 95), "set the quality");
  require(heif_encoder_set_parameter(encoder.get(), "chroma", "444"), "keep the chroma");

  heif_image* imagePointer = nullptr;
  require(heif_image_create(stored.cols, stored.rows, heif_colorspace_RGB,
                            heif_chroma_interleaved_RGB, &imagePointer),
          "create an image");
  const std::unique_ptr<heif_image, ImageDeleter> image(imagePointer);
  require(heif_image_add_plane(image.get(), heif_channel_interleaved, stored.cols, stored.rows, 8),
          "add a plane");
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  cv::Mat rgb(stored.rows, stored.cols, CV_8UC3, plane, static_cast<std::size_t>(stride));
  cv::cvtColor(stored, rgb, cv::COLOR_BGR2RGB);
  // cvtColor writes into the plane, whose size and type it already has.
  EXPECT_EQ(rgb.data, plane);

  const std::unique_ptr<heif_encoding_options, OptionsDeleter> options(
      heif_encoding_options_alloc());
  options->image_orientation = static_cast<heif_orientation>(orientation);
  heif_image_handle* handlePointer = nullptr;
  require(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(),
                                    &handlePointer),
          "encode the image");
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(handlePointer);
  if (withExif) {
    const std::vector<std::uint8_t> exif = exifWithOrientation(orientation);
    require(heif_context_add_exif_metadata(context.get(), handle.get(), exif.data(),
                                           static_cast<int>(exif.size())),
            "add the EXIF block");
  }

  std::vector<std::uint8_t> bytes;
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = [](heif_context* /*context*/, const void* data, std::size_t size, void* userdata) {
    auto* output = static_cast<std::vector<std::uint8_t>*>(userdata);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    output->insert(output->end(), begin, begin + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
  };
  require(heif_context_write(context.get(), &writer, &bytes), "write the file");
  return bytes;
}

double meanDifference(const cv::Mat& first, const cv::Mat& second) {
  return cv::norm(first, second, cv::NORM_L1) /
         (255.0 * static_cast<double>(first.total()) * first.channels());
}

struct HeifOrientationCase {
  std::string name;
  int orientation;
  bool withExif;
};

class HeifOrientation : public testing::TestWithParam<HeifOrientationCase> {};

// Of the eight ways to show the stored pixels, the decoded image is the one the file names: the
// closest of them, and as close as the coding allows (0.004 to 0.006 here; a photograph and its
// mirror differ by more than 0.05).
TEST_P(HeifOrientation, ShowsThePixelsAsTheFileSays) {
  const HeifOrientationCase& testCase = GetParam();
  const cv::Mat stored = cv::imread((SAMPLES / "reference.png").string());
  ASSERT_FALSE(stored.empty());

  const DecodedImage decoded =
      decodeImageFile(heicShownAs(stored, testCase.orientation, testCase.withExif),
                      "photograph.heic", std::nullopt);

  ASSERT_EQ(decoded.pixels.type(), CV_8UC3);
  const cv::Mat expected = upright(stored, testCase.orientation);
  ASSERT_EQ(decoded.pixels.size(), expected.size());
  const double difference = meanDifference(decoded.pixels, expected);
  RecordProperty("difference", std::to_string(difference));
  EXPECT_LE(difference, 0.01);
  for (int other = 1; other <= 8; ++other) {
    const cv::Mat shown = upright(stored, other);
    if (other != testCase.orientation && shown.size() == expected.size()) {
      EXPECT_GT(meanDifference(decoded.pixels, shown), 5 * difference) << "orientation " << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ImageDecoder, HeifOrientation,
    testing::Values(HeifOrientationCase{"AsStored", 1, false},
                    HeifOrientationCase{"Mirrored", 2, false},
                    HeifOrientationCase{"HalfTurn", 3, false},
                    HeifOrientationCase{"MirroredTopToBottom", 4, false},
                    HeifOrientationCase{"TurnedAndMirrored", 5, false},
                    HeifOrientationCase{"QuarterTurnClockwise", 6, false},
                    HeifOrientationCase{"TurnedAndMirroredTopToBottom", 7, false},
                    HeifOrientationCase{"QuarterTurnCounterclockwise", 8, false},
                    HeifOrientationCase{"QuarterTurnNamedByExifToo", 6, true},
                    HeifOrientationCase{"MirroredNamedByExifToo", 2, true}),
    [](const testing::TestParamInfo<HeifOrientationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vyr::host
