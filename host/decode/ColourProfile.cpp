/*
 * Converts pixels to 8-bit sRGB through an ICC profile with LittleCMS. Both entry points open the
 * profile, check that its colour space fits the pixels and share transformed. They differ on
 * failure: the RGB path returns its input, the CMYK path an empty image.
 */
#include "ColourProfile.hpp"

#include <memory>
#include <type_traits>

#include <lcms2.h>

namespace vyr::host {

namespace {

// LittleCMS handles are released by its own functions, so each unique_ptr needs a matching
// deleter; it does not call it on null.
struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<std::remove_pointer_t<cmsHPROFILE>, ProfileCloser>;
using Transform = std::unique_ptr<std::remove_pointer_t<cmsHTRANSFORM>, TransformDeleter>;

// LittleCMS tells of a damaged profile only through a log handler, of which it has none by
// default; a profile that fails to open is ignored.
Profile openProfile(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) {
    return nullptr;
  }
  return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

cv::Mat transformed(const cv::Mat& image, const Profile& source, cmsUInt32Number inputFormat) {
  const Profile srgb(cmsCreate_sRGBProfile());
  const Transform transform(cmsCreateTransform(source.get(), inputFormat, srgb.get(), TYPE_BGR_8,
                                               INTENT_RELATIVE_COLORIMETRIC, 0));
  // An empty image tells the callers that no transform could be built from this profile.
  if (!transform) {
    return {};
  }
  cv::Mat converted(image.size(), CV_8UC3);
  // Goes row by row because a cv::Mat may have padding between rows; the count is in pixels, not
  // bytes.
  for (int row = 0; row < image.rows; ++row) {
    cmsDoTransform(transform.get(), image.ptr(row), converted.ptr(row),
                   static_cast<cmsUInt32Number>(image.cols));
  }
  return converted;
}

}  // namespace

cv::Mat convertedToSrgb(const cv::Mat& image, const std::vector<std::uint8_t>& profile) {
  if (image.channels() != 3) {
    return image;
  }
  const Profile source = openProfile(profile);
  if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) {
    return image;
  }
  const cv::Mat converted =
      transformed(image, source, image.depth() == CV_16U ? TYPE_BGR_16 : TYPE_BGR_8);
  // The fallback keeps the input's depth, so a 16-bit image may come back as 16-bit.
  return converted.empty() ? image : converted;
}

cv::Mat cmykToSrgb(const cv::Mat& cmyk, const std::vector<std::uint8_t>& profile, bool inverted) {
  const Profile source = openProfile(profile);
  if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) {
    // Four ink channels cannot pass for BGR, so the input is not handed back here.
    return {};
  }
  // In the reversed format 255 means no ink and 0 full ink.
  return transformed(cmyk, source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
}

}  // namespace vyr::host
