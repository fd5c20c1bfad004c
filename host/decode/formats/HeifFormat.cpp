// HEIC and AVIF files (the HEIF container with HEVC or AV1 images), decoded by libheif: the
// primary image, turned, mirrored and cropped as the file's transformations say.
#include "decode/AlphaOverWhite.hpp"
#include "decode/FileBytes.hpp"
#include "decode/ImageFormats.hpp"
#include "decode/SkipReason.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <libheif/heif.h>
#include <opencv2/imgproc.hpp>

namespace vyr::host {

namespace {

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// libheif's messages may end in a line break, which would break the file's one error line.
void require(const heif_error& error, const std::string& format) {
  if (error.code != heif_error_Ok) {
    std::string message = error.message;
    message.erase(message.find_last_not_of(" \n") + 1);
    throw DecodeFailure(SkipReason::UNREADABLE,
                        "is a " + format + " file that cannot be decoded (" + message + ")");
  }
}

// The brands that name an image coding: the major brand, then the compatible ones.
std::string formatOfBrand(std::string_view brand) {
  if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
      brand == "hevx") {
    return "HEIC";
  }
  if (brand == "avif" || brand == "avis") {
    return "AVIF";
  }
  return {};
}

std::vector<std::uint8_t> iccProfileOf(const heif_image_handle& handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(&handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) {
    return {};
  }
  std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(&handle));
  if (profile.empty() ||
      heif_image_handle_get_raw_color_profile(&handle, profile.data()).code != heif_error_Ok) {
    return {};
  }
  return profile;
}

// The file starts with its "ftyp" box: size, "ftyp", the major brand, a version, then the
// compatible brands up to the box's end. "HEIC" or "AVIF", empty for another ISO media file.
std::string heifFormatOf(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t BRANDS = 16;
  if (bytes.size() < BRANDS || !startsWith(bytes, 4, "ftyp")) {
    return {};
  }
  const auto brandAt = [&bytes](std::size_t position) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + position, 4);
  };
  if (std::string format = formatOfBrand(brandAt(8)); !format.empty()) {
    return format;
  }
  const std::size_t boxEnd = std::min<std::size_t>(bytes.size(), bigEndian32(bytes, 0));
  for (std::size_t position = BRANDS; position + 4 <= boxEnd; position += 4) {
    if (std::string format = formatOfBrand(brandAt(position)); !format.empty()) {
      return format;
    }
  }
  return {};
}

bool hasHeifSignature(const std::vector<std::uint8_t>& bytes) {
  return !heifFormatOf(bytes).empty();
}

DecodedImage decodeHeifFile(const std::vector<std::uint8_t>& bytes,
                            const std::optional<cv::Size>& /*leastSize*/) {
  const std::string format = heifFormatOf(bytes);
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  require(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                     nullptr),
          format);
  heif_image_handle* primary = nullptr;
  require(heif_context_get_primary_image_handle(context.get(), &primary), format);
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);
  requireDecodableSize(
      {heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())});
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  // The default options apply the file's rotation, mirroring and crop.
  const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
      heif_decoding_options_alloc());
  heif_image* decoded = nullptr;
  require(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()),
          format);
  const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr) {
    throw DecodeFailure(SkipReason::UNREADABLE, "is a " + format + " file without pixels");
  }
  const cv::Mat rgb(heif_image_get_height(image.get(), heif_channel_interleaved),
                    heif_image_get_width(image.get(), heif_channel_interleaved),
                    alpha ? CV_8UC4 : CV_8UC3, const_cast<std::uint8_t*>(plane),
                    static_cast<std::size_t>(stride));
  DecodedImage result;
  if (alpha) {
    cv::Mat bgra;
    cv::cvtColor(rgb, bgra, cv::COLOR_RGBA2BGRA);
    result.pixels = laidOverWhite(bgra);
  } else {
    cv::cvtColor(rgb, result.pixels, cv::COLOR_RGB2BGR);
  }
  result.colourProfile = iccProfileOf(*handle);
  return result;
}

// The primary image's size, read from the file's boxes without decoding: libheif's RGB image
// and the 8-bit BGR copy; 0 when the boxes cannot be read (decoding them then fails early).
std::uint64_t heifWorkingSet(const std::vector<std::uint8_t>& bytes,
                             const std::optional<cv::Size>& /*leastSize*/) {
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  heif_image_handle* primary = nullptr;
  if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr)
              .code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) {
    return 0;
  }
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);
  return wholeDecodingWorkingSet(
      declaredSize(static_cast<std::uint64_t>(heif_image_handle_get_width(handle.get())),
                   static_cast<std::uint64_t>(heif_image_handle_get_height(handle.get()))));
}

}  // namespace

ImageFormat heifFormat() {
  return {"HEIF",
          {".heic", ".heif", ".hif", ".avif"},
          &hasHeifSignature,
          &decodeHeifFile,
          &heifWorkingSet};
}

}  // namespace vyr::host
