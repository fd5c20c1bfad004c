/*
 * Names image formats that are recognised but not rated, from one constant table searched either
 * by a file's first bytes or by its name's extension. The two lookups are independent, and in both
 * the first matching row wins.
 */
#include "UnsupportedFormats.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace vyr::host {

namespace {

using namespace std::string_view_literals;

// Signatures are written as sv literals because some begin with zero bytes: taken as a plain C
// string, such a signature would have length 0 and match any file.
struct UnsupportedFormat {
  std::string_view name;
  std::string_view signature;
  std::array<std::string_view, 3> extensions;
};

// Images a photographer's folders hold that the host does not rate: animations and drawings,
// editors' documents, and formats without a decoder here.
constexpr std::array<UnsupportedFormat, 6> FORMATS = {{
    {"GIF", "GIF8"sv, {".gif"}},
    {"BMP", "BM"sv, {".bmp", ".dib"}},
    {"PSD", "8BPS"sv, {".psd", ".psb"}},
    {"JPEG XL", "\xFF\x0A"sv, {".jxl"}},
    {"JPEG XL", "\0\0\0\x0CJXL "sv, {".jxl"}},
    {"JPEG 2000", "\0\0\0\x0CjP  "sv, {".jp2", ".j2k", ".jpx"}},
}};

}  // namespace

std::optional<std::string> unsupportedFormatOf(const std::vector<std::uint8_t>& bytes) {
  for (const UnsupportedFormat& format : FORMATS) {
    if (bytes.size() >= format.signature.size() &&
        std::memcmp(bytes.data(), format.signature.data(), format.signature.size()) == 0) {
      return std::string(format.name);
    }
  }
  return std::nullopt;
}

std::optional<std::string> unsupportedFormatOfName(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
  for (const UnsupportedFormat& format : FORMATS) {
    // Rows with fewer than three extensions hold empty views in the spare places, so without the
    // empty test a name such as "README" would match the first row and be called "GIF".
    if (!extension.empty() && std::find(format.extensions.begin(), format.extensions.end(),
                                        extension) != format.extensions.end()) {
      return std::string(format.name);
    }
  }
  return std::nullopt;
}

}  // namespace vyr::host
