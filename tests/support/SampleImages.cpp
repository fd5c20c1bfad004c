/*
 * Supplies image files for tests: it finds sample photographs, moves whole files between disk and
 * byte vectors, and builds JPEG, PNG, TIFF and WebP files that carry a chosen orientation. The
 * orientation writers assemble the complete file in memory and hand it to writeBytes last, so a
 * failed encoding leaves the target file untouched. For JPEG, PNG and WebP, OpenCV encodes the
 * pixels and the block from orientationExif is spliced into the result; the TIFF is laid out by
 * hand, with its offsets computed before any byte is written.
 */
#include "support/SampleImages.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vyr::test {

std::filesystem::path samplePhotographFolder() { return VYR_SAMPLE_PHOTOGRAPHS; }

bool samplePhotographsInstalled() {
  // The one-argument is_directory returns false for a path that does not exist, so a missing
  // folder is an answer here, not an exception.
  return std::filesystem::is_directory(samplePhotographFolder());
}

std::filesystem::path samplePhotograph(const std::string& name) {
  return samplePhotographFolder() / name;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
  // Binary mode and the stream-buffer iterators below pass every byte through; formatted
  // extraction would skip bytes that look like white space. An empty file gives an empty vector.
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
  // One check after the write also covers a failed open, because writing to a stream that did not
  // open leaves it in a failed state.
  if (!stream) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

void writeImage(const std::filesystem::path& file, const cv::Mat& image) {
  if (!cv::imwrite(file.string(), image)) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

namespace {

// A little-endian TIFF header and one directory with the single entry Orientation (tag 0x0112,
// type SHORT, count 1): the EXIF block that every format below carries.
std::vector<std::uint8_t> orientationExif(std::uint16_t orientation) {
  // 26 bytes: 8 of header, whose last four give the directory's offset 8, 2 for the entry count,
  // 12 for the entry and 4 zeros for "no further directory". The SHORT value fills the first two
  // bytes of its four-byte field, so two zeros pad it.
  return {'I',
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
}

void appendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
  }
}

// Writes the lowest `count` bytes of `value`, lowest first: 274 (0x0112) with count 2 gives 12 01.
// `count` may be at most 4, the width of `value`.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
  for (int byte = 0; byte < count; ++byte) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8U * static_cast<unsigned>(byte))));
  }
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t index = 0; index < size; ++index) {
    crc ^= data[index];
    for (int bit = 0; bit < 8; ++bit) {
      // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the polynomial
      // is applied without a branch. The bits run lowest first, which is why the constant is the
      // reflected form of the polynomial.
      crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}

std::vector<std::uint8_t> encoded(const std::string& extension, const cv::Mat& image,
                                  const std::vector<int>& parameters = {}) {
  std::vector<std::uint8_t> bytes;
  if (!cv::imencode(extension, image, bytes, parameters)) {
    throw std::runtime_error("cannot encode " + extension);
  }
  return bytes;
}

std::vector<std::uint8_t> jpegWithOrientation(const cv::Mat& image, std::uint16_t orientation) {
  const std::vector<std::uint8_t> jpeg = encoded(".jpg", image);
  const std::vector<std::uint8_t> tiff = orientationExif(orientation);
  // The segment length counts its own two bytes, the six of "Exif" with two zeros, and the TIFF
  // block, but not the FF E1 marker: 2 + 6 + 26 = 34, stored high byte first as 00 22.
  const std::size_t length = 2 + 6 + tiff.size();
  std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.begin() + 2);  // start of image
  bytes.insert(bytes.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8U),
                             static_cast<std::uint8_t>(length & 0xFFU), 'E', 'x', 'i', 'f', 0, 0});
  bytes.insert(bytes.end(), tiff.begin(), tiff.end());
  bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
  return bytes;
}

// The eXIf chunk goes right after the header chunk, which ends 33 bytes into the file.
std::vector<std::uint8_t> pngWithOrientation(const cv::Mat& image, std::uint16_t orientation) {
  const std::vector<std::uint8_t> png = encoded(".png", image);
  // 8 bytes of signature, then the header chunk: 4 of length, 4 of type, 13 of data and 4 of
  // checksum.
  constexpr std::size_t AFTER_HEADER_CHUNK = 33;
  const std::vector<std::uint8_t> tiff = orientationExif(orientation);
  std::vector<std::uint8_t> chunk;
  // The length counts the data alone: 26, written as 00 00 00 1A.
  appendBigEndian32(chunk, static_cast<std::uint32_t>(tiff.size()));
  chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
  chunk.insert(chunk.end(), tiff.begin(), tiff.end());
  // The checksum covers type and data but not the length, hence the 4 bytes skipped: 30 bytes
  // here. It has to be computed before it is appended to the same vector.
  appendBigEndian32(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
  std::vector<std::uint8_t> bytes(png.begin(), png.begin() + AFTER_HEADER_CHUNK);
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  bytes.insert(bytes.end(), png.begin() + AFTER_HEADER_CHUNK, png.end());
  return bytes;
}

// An uncompressed RGB TIFF written by hand, since OpenCV's writer sets no orientation.
std::vector<std::uint8_t> tiffWithOrientation(const cv::Mat& image, std::uint16_t orientation) {
  cv::Mat rgb;
  cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
  const auto width = static_cast<std::uint32_t>(rgb.cols);
  const auto height = static_cast<std::uint32_t>(rgb.rows);
  // Three bytes per pixel: the image must have 8-bit samples, which the BitsPerSample values of 8
  // below declare as well.
  const std::uint32_t pixelBytes = width * height * 3;
  constexpr std::uint16_t ENTRIES = 11;
  const std::uint32_t directory = 8;
  // Offsets from the start of the file: 8 + 2 + 11 * 12 + 4 = 146 for the three sample depths, and
  // 146 + 6 = 152 for the pixels. ENTRIES must match the number of entry calls below, or both
  // offsets point to the wrong place.
  const std::uint32_t bitsPerSample = directory + 2 + ENTRIES * 12 + 4;
  const std::uint32_t pixels = bitsPerSample + 6;
  std::vector<std::uint8_t> bytes = {'I', 'I', 0x2A, 0x00};
  appendLittleEndian(bytes, directory, 4);
  appendLittleEndian(bytes, ENTRIES, 2);
  // One 12-byte directory entry. A SHORT can go through the four-byte value field because
  // little-endian order puts its two bytes first.
  const auto entry = [&bytes](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                              std::uint32_t value) {
    appendLittleEndian(bytes, tag, 2);
    appendLittleEndian(bytes, type, 2);
    appendLittleEndian(bytes, count, 4);
    appendLittleEndian(bytes, value, 4);
  };
  constexpr std::uint16_t SHORT = 3;
  constexpr std::uint16_t LONG = 4;
  // TIFF wants the entries in ascending order of their tags, so a new one has to be inserted at
  // its place.
  entry(256, LONG, 1, width);
  entry(257, LONG, 1, height);
  // Three SHORTs take 6 bytes and do not fit into the value field, so it holds their offset
  // instead.
  entry(258, SHORT, 3, bitsPerSample);
  entry(259, SHORT, 1, 1);  // no compression
  entry(262, SHORT, 1, 2);  // RGB
  entry(273, LONG, 1, pixels);
  entry(274, SHORT, 1, orientation);
  entry(277, SHORT, 1, 3);
  // As many rows per strip as the image has: all pixels form one strip, so one offset and one byte
  // count suffice.
  entry(278, LONG, 1, height);
  entry(279, LONG, 1, pixelBytes);
  entry(284, SHORT, 1, 1);          // samples interleaved
  appendLittleEndian(bytes, 0, 4);  // no further directory
  for (int sample = 0; sample < 3; ++sample) {
    appendLittleEndian(bytes, 8, 2);
  }
  for (int row = 0; row < rgb.rows; ++row) {
    bytes.insert(bytes.end(), rgb.ptr<std::uint8_t>(row), rgb.ptr<std::uint8_t>(row) + width * 3);
  }
  return bytes;
}

// The lossless file (RIFF, WEBP, one VP8L chunk) in the extended layout: a VP8X chunk that
// declares EXIF data, the image chunk, then the EXIF chunk.
std::vector<std::uint8_t> webpWithOrientation(const cv::Mat& image, std::uint16_t orientation) {
  // A quality above 100 makes OpenCV encode WebP without loss.
  const std::vector<std::uint8_t> simple = encoded(".webp", image, {cv::IMWRITE_WEBP_QUALITY, 101});
  const std::vector<std::uint8_t> tiff = orientationExif(orientation);
  std::vector<std::uint8_t> body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  // The VP8X data: 4 bytes of flags, then width and height in 3 bytes each.
  appendLittleEndian(body, 10, 4);
  constexpr std::uint8_t HAS_EXIF = 0x08;
  body.insert(body.end(), {HAS_EXIF, 0, 0, 0});
  // The format stores each dimension minus one: a width of 300 is written as 299, bytes 2B 01 00.
  appendLittleEndian(body, static_cast<std::uint32_t>(image.cols - 1), 3);
  appendLittleEndian(body, static_cast<std::uint32_t>(image.rows - 1), 3);
  // Skips the simple file's own "RIFF", size and "WEBP" (12 bytes), which this function writes
  // anew.
  body.insert(body.end(), simple.begin() + 12, simple.end());
  // RIFF chunks start at even offsets. The EXIF chunk needs no such padding, its data being 26
  // bytes long.
  if (body.size() % 2 != 0) {
    body.push_back(0);
  }
  body.insert(body.end(), {'E', 'X', 'I', 'F'});
  appendLittleEndian(body, static_cast<std::uint32_t>(tiff.size()), 4);
  body.insert(body.end(), tiff.begin(), tiff.end());
  std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after this field, including "WEBP", so the body has to be
  // finished first.
  appendLittleEndian(bytes, static_cast<std::uint32_t>(body.size()), 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

}  // namespace

void writeJpegWithOrientation(const std::filesystem::path& file, const cv::Mat& image,
                              std::uint16_t orientation) {
  writeBytes(file, jpegWithOrientation(image, orientation));
}

void writeWithOrientation(const std::filesystem::path& file, const cv::Mat& image,
                          std::uint16_t orientation) {
  // The comparison is exact: ".jpeg" or ".JPG" ends in the exception, before anything is written.
  const std::string extension = file.extension().string();
  if (extension == ".jpg") {
    writeBytes(file, jpegWithOrientation(image, orientation));
  } else if (extension == ".png") {
    writeBytes(file, pngWithOrientation(image, orientation));
  } else if (extension == ".tif") {
    writeBytes(file, tiffWithOrientation(image, orientation));
  } else if (extension == ".webp") {
    writeBytes(file, webpWithOrientation(image, orientation));
  } else {
    throw std::runtime_error("no orientation writer for " + extension);
  }
}

std::vector<std::uint8_t> withThumbnailSegment(const std::vector<std::uint8_t>& thumbnail,
                                               const std::vector<std::uint8_t>& jpeg) {
  // The length includes its own two bytes, so 1000 bytes of thumbnail give 1002, stored as 03 EA.
  // The 16-bit field limits the thumbnail to 65533 bytes.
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
  // The cast rounds down: half of 1001 bytes is 500. The fraction should lie between 0 and 1,
  // since resize would fill a longer file with zeros.
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keptFraction));
  writeBytes(file, bytes);
}

}  // namespace vyr::test
