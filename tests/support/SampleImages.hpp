#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vyr::test {

/// The folder of the sample photographs of Debian's opencv-doc package, as the build found it.
std::filesystem::path samplePhotographFolder();

/// Whether that package is installed; tests that read its photographs skip when it is not
/// (`VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS` in support/RequireSamplePhotographs.hpp).
bool samplePhotographsInstalled();

/// A photograph from Debian's opencv-doc examples, by file name (for example "baboon.jpg").
std::filesystem::path samplePhotograph(const std::string& name);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

/// Writes the image with cv::imwrite; fails the test when that fails.
void writeImage(const std::filesystem::path& file, const cv::Mat& image);

/// A JPEG of `image` with an EXIF block that gives `orientation` (1 to 8).
void writeJpegWithOrientation(const std::filesystem::path& file, const cv::Mat& image,
                              std::uint16_t orientation);

/// An image file of `image` whose EXIF data gives `orientation` (1 to 8), in the format of the
/// file's extension: a JPEG APP1 segment (".jpg"), a PNG "eXIf" chunk (".png"), the TIFF
/// Orientation tag of an uncompressed TIFF (".tif"), or the "EXIF" chunk of an extended
/// lossless WebP (".webp").
void writeWithOrientation(const std::filesystem::path& file, const cv::Mat& image,
                          std::uint16_t orientation);

/// The JPEG file `jpeg` with an APP1 segment holding `thumbnail` (a JPEG file of its own, with
/// its own markers) right after its start-of-image marker, as cameras store EXIF thumbnails.
std::vector<std::uint8_t> withThumbnailSegment(const std::vector<std::uint8_t>& thumbnail,
                                               const std::vector<std::uint8_t>& jpeg);

/// The first `keptFraction` of `source`'s bytes, as a cut-off download would leave them.
void writeTruncatedCopy(const std::filesystem::path& source, const std::filesystem::path& file,
                        double keptFraction);

}  // namespace vyr::test
