// Camera RAW files, decoded by LibRaw: the embedded preview when it is large enough, else the
// sensor data at half size. DNG files are known by their own tag; the other makers' files by
// their extension together with their family's first bytes, since most are TIFF-structured.
#include "decode/ImageFormats.hpp"
#include "decode/ImageMetadata.hpp"
#include "decode/SkipReason.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <libraw/libraw.h>
#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

bool startsWith(const std::vector<std::uint8_t>& bytes, std::size_t position,
                std::string_view text) {
  return position <= bytes.size() && text.size() <= bytes.size() - position &&
         std::memcmp(bytes.data() + position, text.data(), text.size()) == 0;
}

// The first bytes of the RAW families: TIFF-structured files (NEF, CR2, ARW, DNG, PEF, ...),
// Olympus's and Panasonic's variants of that header, Canon's CR3 (an ISO media file), Fujifilm's,
// Minolta's and Canon's older CRW.
bool hasRawSignature(const std::vector<std::uint8_t>& bytes) {
  using namespace std::string_view_literals;
  return startsWith(bytes, 0, "II*\0"sv) || startsWith(bytes, 0, "MM\0*"sv) ||
         startsWith(bytes, 0, "IIRO"sv) || startsWith(bytes, 0, "IIRS"sv) ||
         startsWith(bytes, 0, "MMOR"sv) || startsWith(bytes, 0, "IIU\0"sv) ||
         startsWith(bytes, 4, "ftypcrx "sv) || startsWith(bytes, 0, "FUJIFILMCCD-RAW"sv) ||
         startsWith(bytes, 0, "\0MRM"sv) || startsWith(bytes, 6, "HEAPCCDR"sv);
}

// LibRaw's flip: bit 0 mirrors left to right, bit 1 top to bottom, bit 2 transposes first; as
// an EXIF orientation.
int orientationOfFlip(int flip) {
  constexpr std::array<int, 8> ORIENTATIONS = {1, 2, 4, 3, 5, 8, 6, 7};
  return flip >= 0 && flip < 8 ? ORIENTATIONS[static_cast<std::size_t>(flip)] : 1;
}

bool covers(int width, int height, const std::optional<cv::Size>& leastSize) {
  if (!leastSize) {
    return false;  // the whole image is asked for: the sensor data holds the most
  }
  return std::max(width, height) >= std::max(leastSize->width, leastSize->height) &&
         std::min(width, height) >= std::min(leastSize->width, leastSize->height);
}

// LibRaw reports data it could not read by a callback that prints a line by default; the
// decoding goes on with guessed pixels, so the file is then refused.
void noteDamage(void* damaged, const char* /*file*/, const int /*offset*/) {
  *static_cast<bool*>(damaged) = true;
}

DecodeFailure rawFailure(const std::string& what, int code) {
  return DecodeFailure(SkipReason::UNREADABLE,
                       "is a camera RAW file that " + what + " (" + libraw_strerror(code) + ")");
}

// A JPEG preview (most cameras') is decoded as any JPEG file, reduced while decoding where it is
// larger than needed; an uncompressed one (DNG converters') is 8-bit RGB as it stands.
DecodedImage previewPixels(const libraw_thumbnail_t& thumbnail,
                           const std::optional<cv::Size>& leastSize) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(thumbnail.thumb);
  if (thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG) {
    const std::vector<std::uint8_t> bytes(begin, begin + thumbnail.tlength);
    return imageFormatOf(bytes).decode(bytes, leastSize);
  }
  DecodedImage preview;
  const cv::Mat stored(thumbnail.theight, thumbnail.twidth, CV_8UC(thumbnail.tcolors),
                       const_cast<std::uint8_t*>(begin));
  if (thumbnail.tcolors == 3) {
    cv::cvtColor(stored, preview.pixels, cv::COLOR_RGB2BGR);
  } else {
    preview.pixels = stored.clone();
  }
  return preview;
}

bool isReadablePreview(const libraw_thumbnail_t& thumbnail) {
  const bool bitmap = thumbnail.tformat == LIBRAW_THUMBNAIL_BITMAP &&
                      (thumbnail.tcolors == 1 || thumbnail.tcolors == 3) &&
                      std::uint64_t{thumbnail.tlength} >=
                          std::uint64_t{thumbnail.twidth} * thumbnail.theight * thumbnail.tcolors;
  return thumbnail.thumb != nullptr && (thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG || bitmap);
}

std::optional<DecodedImage> decodedPreview(LibRaw& raw, const std::optional<cv::Size>& leastSize) {
  const libraw_thumbnail_t& thumbnail = raw.imgdata.thumbnail;
  if (!covers(thumbnail.twidth, thumbnail.theight, leastSize) ||
      raw.unpack_thumb() != LIBRAW_SUCCESS || !isReadablePreview(thumbnail)) {
    return std::nullopt;
  }
  try {
    DecodedImage preview = previewPixels(thumbnail, leastSize);
    // The header may declare another size than the preview has.
    if (!covers(preview.pixels.cols, preview.pixels.rows, leastSize)) {
      return std::nullopt;
    }
    preview.decodedFrom = "preview";
    return preview;
  } catch (const std::runtime_error&) {
    return std::nullopt;  // a damaged preview leaves the sensor data
  }
}

DecodedImage decodedSensorData(LibRaw& raw) {
  const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
  requireDecodableSize({sizes.raw_width, sizes.raw_height});
  bool damaged = false;
  raw.set_dataerror_handler(noteDamage, &damaged);
  libraw_output_params_t& parameters = raw.imgdata.params;
  parameters.half_size = 1;
  parameters.use_camera_wb = 1;
  parameters.output_color = 1;  // sRGB
  parameters.output_bps = 8;
  // sRGB's own tone curve rather than LibRaw's default BT.709 one, and the exposure as shot:
  // LibRaw would otherwise brighten a picture until a hundredth of it is white, and take its
  // brightest sample for the camera's white level.
  parameters.gamm[0] = 1.0 / 2.4;
  parameters.gamm[1] = 12.92;
  parameters.no_auto_bright = 1;
  parameters.adjust_maximum_thr = 0.0F;
  if (const int code = raw.unpack(); code != LIBRAW_SUCCESS) {
    throw rawFailure("cannot be unpacked", code);
  }
  if (const int code = raw.dcraw_process(); code != LIBRAW_SUCCESS) {
    throw rawFailure("cannot be developed", code);
  }
  if (damaged) {
    throw DecodeFailure(SkipReason::UNREADABLE, "is a damaged camera RAW file");
  }
  int code = LIBRAW_SUCCESS;
  const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
      raw.dcraw_make_mem_image(&code), LibRaw::dcraw_clear_mem);
  if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8) {
    throw rawFailure("cannot be developed", code);
  }
  // The developed image is already turned as the camera's metadata says.
  const cv::Mat rgb(image->height, image->width, CV_8UC3, image->data);
  DecodedImage decoded;
  cv::cvtColor(rgb, decoded.pixels, cv::COLOR_RGB2BGR);
  decoded.decodedFrom = "raw";
  return decoded;
}

bool hasDngSignature(const std::vector<std::uint8_t>& bytes) {
  return isDng(bytes.data(), bytes.size());
}

DecodedImage decodeCameraRaw(const std::vector<std::uint8_t>& bytes,
                             const std::optional<cv::Size>& leastSize) {
  // LibRaw's processor holds every buffer of a decoding, hundreds of kilobytes of them.
  const auto raw = std::make_unique<LibRaw>(0);
  // LibRaw reads the buffer without changing it.
  if (const int code = raw->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
      code != LIBRAW_SUCCESS) {
    throw rawFailure("cannot be read", code);
  }
  if (auto preview = decodedPreview(*raw, leastSize)) {
    preview->pixels = upright(preview->pixels, orientationOfFlip(raw->imgdata.sizes.flip));
    return std::move(*preview);
  }
  return decodedSensorData(*raw);
}

// As for the sensor data, the most a file takes: LibRaw's unpacked samples and its
// half-size image, bounded by what an image of the sensor's size takes decoded whole, from
// the header LibRaw reads without unpacking; 0 when it cannot be read (decoding then fails).
std::uint64_t cameraRawWorkingSet(const std::vector<std::uint8_t>& bytes,
                                  const std::optional<cv::Size>& /*leastSize*/) {
  const auto raw = std::make_unique<LibRaw>(0);
  if (raw->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS) {
    return 0;
  }
  return wholeDecodingWorkingSet(
      declaredSize(raw->imgdata.sizes.raw_width, raw->imgdata.sizes.raw_height));
}

}  // namespace

ImageFormat dngFormat() {
  return {"DNG", {".dng"}, &hasDngSignature, &decodeCameraRaw, &cameraRawWorkingSet};
}

ImageFormat cameraRawFormat() {
  return {"camera RAW",
          {".3fr", ".arw", ".cr2", ".cr3", ".crw", ".dcr", ".erf", ".iiq",
           ".k25", ".kdc", ".mef", ".mos", ".mrw", ".nef", ".nrw", ".orf",
           ".pef", ".raf", ".raw", ".rw2", ".rwl", ".sr2", ".srw"},
          &hasRawSignature,
          &decodeCameraRaw,
          &cameraRawWorkingSet,
          true};
}

}  // namespace vyr::host
