#include "support/SampleImages.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>

namespace vyr::test {

std::filesystem::path samplePhotographFolder() { return VYR_SAMPLE_PHOTOGRAPHS; }

bool samplePhotographsInstalled() { return std::filesystem::is_directory(samplePhotographFolder()); }

std::filesystem::path samplePhotograph(const std::string& name) {
  return samplePhotographFolder() / name;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    throw std::runtime_error("cannot read " + file.string());
  }
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream stream(file, std::ios::binary);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  if (!stream) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

void writeImage(const std::filesystem::path& file, const cv::Mat& image) {
  if (!cv::imwrite(file.string(), image)) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

void writeJpegWithOrientation(const std::filesystem::path& file, const cv::Mat& image,
                              std::uint16_t orientation) {
  std::vector<std::uint8_t> jpeg;
  cv::imencode(".jpg", image, jpeg);
  // APP1 "Exif": a little-endian TIFF header and one IFD with the single entry
  // Orientation (tag 0x0112, type SHORT, count 1).
  const std::vector<std::uint8_t> exif = {0xFF,
                                          0xE1,
                                          0x00,
                                          0x22,
                                          'E',
                                          'x',
                                          'i',
                                          'f',
                                          0x00,
                                          0x00,
                                          'I',
                                          'I',
                                          0x2A,
                                          0x00,
                                          0x08,
                                          0x00,
                                          0x00,
                                          0x00,
                                          0x01,
                                          0x00,
                                          0x12,
                                          0x01,
                                          0x03,
                                          0x00,
                                          0x01,
                                          0x00,
                                          0x00,
                                          0x00,
                                          static_cast<std::uint8_t>(orientation & 0xFFU),
                                          static_cast<std::uint8_t>(orientation >> 8U),
                                          0x00,
                                          0x00,
                                          0x00,
                                          0x00,
                                          0x00,
                                          0x00};
  std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.begin() + 2);  // start of image
  bytes.insert(bytes.end(), exif.begin(), exif.end());
  bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
  writeBytes(file, bytes);
}

std::vector<std::uint8_t> withThumbnailSegment(const std::vector<std::uint8_t>& thumbnail,
                                               const std::vector<std::uint8_t>& jpeg) {
  const std::size_t segmentLength = 2 + thumbnail.size();
  const std::uint8_t header[] = {0xFF,
                                 0xD8,
                                 0xFF,
                                 0xE1,
                                 static_cast<std::uint8_t>(segmentLength >> 8U),
                                 static_cast<std::uint8_t>(segmentLength & 0xFFU)};
  // The jpeg's own start-of-image marker is replaced by the header's.
  std::vector<std::uint8_t> bytes(sizeof header + thumbnail.size() + jpeg.size() - 2);
  auto next = std::copy(std::begin(header), std::end(header), bytes.begin());
  next = std::copy(thumbnail.begin(), thumbnail.end(), next);
  std::copy(jpeg.begin() + 2, jpeg.end(), next);
  return bytes;
}

void writeTruncatedCopy(const std::filesystem::path& source, const std::filesystem::path& file,
                        double keptFraction) {
  std::vector<std::uint8_t> bytes = readBytes(source);
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keptFraction));
  writeBytes(file, bytes);
}

}  // namespace vyr::test
