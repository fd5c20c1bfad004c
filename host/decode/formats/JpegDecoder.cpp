#include "JpegDecoder.hpp"

#include <algorithm>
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

// Starts the decoder on the file in `bytes` and reads its header, its orientation and its colour
// profile (allocated by the library with malloc; the caller frees it), and asks for BGR pixels,
// grey ones for a grey file and CMYK for a CMYK or YCCK one; returns whether it is CMYK. Called
// under the caller's long jump, and holds nothing with a destructor.
bool readHeader(jpeg_decompress_struct& decoder, const std::vector<std::uint8_t>& bytes,
                int& orientation, JOCTET*& profile, unsigned int& profileLength) {
  jpeg_create_decompress(&decoder);
  decoder.mem->max_memory_to_use = MAXIMUM_DECODER_MEMORY;
  jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&decoder, EXIF_MARKER, 0xFFFF);
  jpeg_save_markers(&decoder, ICC_MARKER, 0xFFFF);
  jpeg_read_header(&decoder, TRUE);
  orientation = exifOrientation(decoder);
  jpeg_read_icc_profile(&decoder, &profile, &profileLength);
  const bool cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
  const bool grey = decoder.jpeg_color_space == JCS_GRAYSCALE;
  decoder.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  return cmyk;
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
  const bool cmyk = readHeader(decoder, bytes, orientation, profile, profileLength);
  decoder.scale_num = 1;
  decoder.scale_denom = static_cast<unsigned int>(denominator);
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

// What the header of a file tells a partial decode: the frame as stored, its pixels' layout, its
// orientation and its colours.
struct WindowedFrame {
  cv::Size stored;
  int components = 0;
  int orientation = 1;
  bool adobeCmyk = false;
};

bool readWindowedHeader(jpeg_decompress_struct& decoder, ErrorManager& errors,
                        const std::vector<std::uint8_t>& bytes, WindowedFrame& frame,
                        JOCTET*& profile, unsigned int& profileLength) {
  if (setjmp(errors.jump) != 0) {
    return false;
  }
  const bool cmyk = readHeader(decoder, bytes, frame.orientation, profile, profileLength);
  jpeg_calc_output_dimensions(&decoder);
  frame.stored = {static_cast<int>(decoder.output_width), static_cast<int>(decoder.output_height)};
  frame.components = decoder.output_components;
  frame.adobeCmyk = cmyk && decoder.saw_Adobe_marker;
  return true;
}

// The rectangle of the stored frame that `upright` orientation turns into `window`, by the
// turns of ImageMetadata's upright().
cv::Rect storedWindow(const cv::Rect& window, const cv::Size& stored, int orientation) {
  const int right = stored.width - (window.x + window.width);
  const int bottom = stored.height - (window.y + window.height);
  // With a quarter turn or a transposition, the window's columns are stored rows.
  const int turnedRight = stored.width - (window.y + window.height);
  const int turnedBottom = stored.height - (window.x + window.width);
  switch (orientation) {
    case 2:
      return {right, window.y, window.width, window.height};
    case 3:
      return {right, bottom, window.width, window.height};
    case 4:
      return {window.x, bottom, window.width, window.height};
    case 5:
      return {window.y, window.x, window.height, window.width};
    case 6:
      return {window.y, turnedBottom, window.height, window.width};
    case 7:
      return {turnedRight, turnedBottom, window.height, window.width};
    case 8:
      return {turnedRight, window.x, window.height, window.width};
    default:
      return window;
  }
}

// Reads the rows from the first window's top to the last one's bottom, cropped to the columns
// they span, skipping the rows that no window holds, and copies each row into the windows that
// hold it. The windows and the row are allocated by the caller: nothing here has a destructor
// that the long jump would skip.
bool decodeWindowRows(jpeg_decompress_struct& decoder, ErrorManager& errors,
                      const std::vector<cv::Rect>& stored, std::vector<cv::Mat>& windows,
                      cv::Mat& row) {
  if (setjmp(errors.jump) != 0) {
    return false;
  }
  int left = stored.front().x;
  int right = stored.front().x + stored.front().width;
  int bottom = 0;
  for (const cv::Rect& window : stored) {
    left = std::min(left, window.x);
    right = std::max(right, window.x + window.width);
    bottom = std::max(bottom, window.y + window.height);
  }
  jpeg_start_decompress(&decoder);
  // The crop starts at an iMCU boundary at or before the first column asked for.
  auto firstColumn = static_cast<JDIMENSION>(left);
  auto columns = static_cast<JDIMENSION>(right - left);
  jpeg_crop_scanline(&decoder, &firstColumn, &columns);
  for (int y = 0; y < bottom;) {
    int nextNeeded = bottom;
    for (const cv::Rect& window : stored) {
      if (window.y + window.height > y) {
        nextNeeded = std::min(nextNeeded, std::max(window.y, y));
      }
    }
    if (nextNeeded > y) {
      y += static_cast<int>(jpeg_skip_scanlines(&decoder, static_cast<JDIMENSION>(nextNeeded - y)));
      continue;
    }
    JSAMPROW samples = row.ptr<JSAMPLE>();
    jpeg_read_scanlines(&decoder, &samples, 1);
    for (std::size_t index = 0; index < stored.size(); ++index) {
      const cv::Rect& window = stored[index];
      if (y >= window.y && y < window.y + window.height) {
        const std::size_t pixelBytes = windows[index].elemSize();
        std::copy_n(
            row.ptr<std::uint8_t>() + (window.x - static_cast<int>(firstColumn)) * pixelBytes,
            window.width * pixelBytes, windows[index].ptr<std::uint8_t>(y - window.y));
      }
    }
    ++y;
  }
  // The rows below the windows are never decoded.
  jpeg_abort_decompress(&decoder);
  return true;
}

// The decoder's pixels as decodeImage gives them: sRGB, CMYK printed through its profile.
cv::Mat srgbOf(const cv::Mat& pixels, const std::vector<std::uint8_t>& profile, bool adobeCmyk) {
  if (pixels.channels() == 4) {
    const cv::Mat bgr = cmykToSrgb(pixels, profile, adobeCmyk);
    return bgr.empty() ? bgrFromInvertedCmyk(pixels) : bgr;
  }
  return convertedToSrgb(pixels, profile);
}

// The decoder's error set up to keep its message and print nothing.
void setUpErrors(jpeg_decompress_struct& decoder, ErrorManager& errors) {
  decoder.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = failDecoding;
  errors.base.emit_message = noteWarning;
  errors.base.output_message = printNothing;
}

[[noreturn]] void throwDamaged(const ErrorManager& errors) {
  throw std::runtime_error(std::string("is a damaged JPEG file (") + errors.message + ")");
}

}  // namespace

cv::Size uprightJpegSize(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct decoder{};
  ErrorManager errors;
  setUpErrors(decoder, errors);
  WindowedFrame frame;
  JOCTET* profileBytes = nullptr;
  unsigned int profileLength = 0;
  const bool read = readWindowedHeader(decoder, errors, bytes, frame, profileBytes, profileLength);
  jpeg_destroy_decompress(&decoder);
  std::free(profileBytes);
  if (!read) {
    throwDamaged(errors);
  }
  return frame.orientation >= 5 ? cv::Size(frame.stored.height, frame.stored.width) : frame.stored;
}

std::vector<cv::Mat> decodeJpegWindows(const std::vector<std::uint8_t>& bytes,
                                       const std::vector<cv::Rect>& windows) {
  if (windows.empty()) {
    return {};
  }
  jpeg_decompress_struct decoder{};
  ErrorManager errors;
  setUpErrors(decoder, errors);
  WindowedFrame frame;
  JOCTET* profileBytes = nullptr;
  unsigned int profileLength = 0;
  bool decoded = readWindowedHeader(decoder, errors, bytes, frame, profileBytes, profileLength);
  std::vector<std::uint8_t> profile;
  if (profileBytes != nullptr) {
    profile.assign(profileBytes, profileBytes + profileLength);
    std::free(profileBytes);
  }
  std::vector<cv::Rect> stored;
  std::vector<cv::Mat> pixels;
  cv::Mat row;
  if (decoded) {
    const cv::Rect frameRect({0, 0}, frame.stored);
    for (const cv::Rect& window : windows) {
      const cv::Rect inFrame = storedWindow(window, frame.stored, frame.orientation);
      if (window.empty() || (inFrame & frameRect) != inFrame) {
        jpeg_destroy_decompress(&decoder);
        throw std::invalid_argument("a window to decode lies outside the JPEG frame");
      }
      stored.push_back(inFrame);
      pixels.emplace_back(inFrame.size(), CV_8UC(frame.components));
    }
    row.create(1, frame.stored.width, CV_8UC(frame.components));
    decoded = decodeWindowRows(decoder, errors, stored, pixels, row);
  }
  jpeg_destroy_decompress(&decoder);
  if (!decoded) {
    throwDamaged(errors);
  }
  for (cv::Mat& window : pixels) {
    window = upright(srgbOf(window, profile, frame.adobeCmyk), frame.orientation);
  }
  return pixels;
}

DecodedImage decodeJpeg(const std::vector<std::uint8_t>& bytes, int denominator,
                        std::uint64_t maximumPixels) {
  jpeg_decompress_struct decoder{};
  ErrorManager errors;
  setUpErrors(decoder, errors);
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
    throwDamaged(errors);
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
