#include "JpegDecoder.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
// After jpeglib.h, which it builds on: the codes of the decoder's messages.
#include <jerror.h>

#include "decode/ColourProfile.hpp"
#include "decode/ImageMetadata.hpp"

namespace vyr::host {

namespace {

// Beyond the output rows, libjpeg keeps whole coefficient planes for progressive files; more
// than this fails with the library's own "insufficient memory" error.
constexpr long MAXIMUM_DECODER_MEMORY = 1024L * 1024L * 1024L;
constexpr unsigned int EXIF_MARKER = JPEG_APP0 + 1;
constexpr unsigned int ICC_MARKER = JPEG_APP0 + 2;
constexpr std::size_t EXIF_PREFIX_BYTES = 6;  // "Exif\0\0"

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// The warnings that mean pixels were lost or guessed; others (an unknown JFIF revision, an odd
// Adobe transform code, a bogus ICC profile) leave the picture whole.
bool meansDamage(int code) {
  switch (code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_TOO_MUCH_DATA:
    case JWRN_ARITH_BAD_CODE:
      return true;
    default:
      return false;
  }
}

void keepMessage(j_common_ptr decoder) {
  auto* errors = reinterpret_cast<ErrorManager*>(decoder->err);
  if (errors->message[0] == '\0') {
    (*decoder->err->format_message)(decoder, errors->message);
  }
}

void failDecoding(j_common_ptr decoder) {
  keepMessage(decoder);
  std::longjmp(reinterpret_cast<ErrorManager*>(decoder->err)->jump, 1);
}

// A damaging warning ends the decoding at once: what follows would be guessed pixels.
void noteWarning(j_common_ptr decoder, int level) {
  if (level < 0 && meansDamage(decoder->err->msg_code)) {
    failDecoding(decoder);
  }
}

void printNothing(j_common_ptr /*decoder*/) {}

int exifOrientation(const jpeg_decompress_struct& decoder) {
  for (jpeg_saved_marker_ptr marker = decoder.marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == EXIF_MARKER && marker->data_length > EXIF_PREFIX_BYTES &&
        std::string(reinterpret_cast<const char*>(marker->data), 4) == "Exif") {
      return orientationOfExif(marker->data + EXIF_PREFIX_BYTES,
                               marker->data_length - EXIF_PREFIX_BYTES);
    }
  }
  return 1;
}

// Adobe's CMYK JPEG files store the inks inverted; each colour is its ink times the black.
cv::Mat bgrFromInvertedCmyk(const cv::Mat& cmyk) {
  cv::Mat bgr(cmyk.size(), CV_8UC3);
  for (int row = 0; row < cmyk.rows; ++row) {
    const auto* in = cmyk.ptr<cv::Vec4b>(row);
    auto* out = bgr.ptr<cv::Vec3b>(row);
    for (int column = 0; column < cmyk.cols; ++column) {
      const int black = in[column][3];
      for (int channel = 0; channel < 3; ++channel) {
        out[column][2 - channel] = static_cast<std::uint8_t>(in[column][channel] * black / 255);
      }
    }
  }
  return bgr;
}

// Everything that libjpeg may leave by its long jump lives in the caller's frame or in the
// decoder, so no object with a destructor is skipped.
bool decodeInto(jpeg_decompress_struct& decoder, ErrorManager& errors,
                const std::vector<std::uint8_t>& bytes, int denominator,
                std::uint64_t maximumPixels, cv::Mat& pixels, int& orientation, JOCTET*& profile,
                unsigned int& profileLength, bool& adobeCmyk) {
  if (setjmp(errors.jump) != 0) {
    return false;
  }
  jpeg_create_decompress(&decoder);
  decoder.mem->max_memory_to_use = MAXIMUM_DECODER_MEMORY;
  jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&decoder, EXIF_MARKER, 0xFFFF);
  jpeg_save_markers(&decoder, ICC_MARKER, 0xFFFF);
  jpeg_read_header(&decoder, TRUE);
  orientation = exifOrientation(decoder);
  // Allocated by the library with malloc; the caller frees it.
  jpeg_read_icc_profile(&decoder, &profile, &profileLength);
  decoder.scale_num = 1;
  decoder.scale_denom = static_cast<unsigned int>(denominator);
  const bool cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
  const bool grey = decoder.jpeg_color_space == JCS_GRAYSCALE;
  decoder.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&decoder);
  if (std::uint64_t{decoder.output_width} * decoder.output_height > maximumPixels) {
    std::snprintf(errors.message, sizeof errors.message,
                  "%u x %u pixels, more than the %llu decoded", decoder.output_width,
                  decoder.output_height, static_cast<unsigned long long>(maximumPixels));
    return false;
  }
  jpeg_start_decompress(&decoder);
  pixels.create(static_cast<int>(decoder.output_height), static_cast<int>(decoder.output_width),
                CV_8UC(decoder.output_components));
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = pixels.ptr<JSAMPLE>(static_cast<int>(decoder.output_scanline));
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  adobeCmyk = cmyk && decoder.saw_Adobe_marker;
  return true;
}

}  // namespace

DecodedImage decodeJpeg(const std::vector<std::uint8_t>& bytes, int denominator,
                        std::uint64_t maximumPixels) {
  jpeg_decompress_struct decoder{};
  ErrorManager errors;
  decoder.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = failDecoding;
  errors.base.emit_message = noteWarning;
  errors.base.output_message = printNothing;
  cv::Mat pixels;
  int orientation = 1;
  JOCTET* profileBytes = nullptr;
  unsigned int profileLength = 0;
  bool adobeCmyk = false;
  const bool decoded = decodeInto(decoder, errors, bytes, denominator, maximumPixels, pixels,
                                  orientation, profileBytes, profileLength, adobeCmyk);
  jpeg_destroy_decompress(&decoder);
  DecodedImage result;
  if (profileBytes != nullptr) {
    result.colourProfile.assign(profileBytes, profileBytes + profileLength);
    std::free(profileBytes);
  }
  if (!decoded) {
    throw std::runtime_error(std::string("is a damaged JPEG file (") + errors.message + ")");
  }
  if (pixels.channels() == 4) {
    // A CMYK file is only seen as it prints through its profile; without one, the inks are
    // taken as Adobe's inverted ones, mixed with black.
    cv::Mat bgr = cmykToSrgb(pixels, result.colourProfile, adobeCmyk);
    pixels = bgr.empty() ? bgrFromInvertedCmyk(pixels) : bgr;
    result.colourProfile.clear();
  }
  result.pixels = upright(pixels, orientation);
  return result;
}

}  // namespace vyr::host
