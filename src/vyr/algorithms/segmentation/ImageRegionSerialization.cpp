#include <vyr/algorithms/segmentation/ImageRegionSerialization.hpp>

#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "vyr/algorithms/segmentation/BoundedTextReading.hpp"

namespace vyr::algorithms::segmentation {

namespace {

/// Reads a point list in the layout the archive library writes for a std::vector: count,
/// element version, elements. The count is bounded by the remaining text and the list grows
/// only with corners actually read, where the library would reserve the declared count first.
struct CornerListReader {
  std::vector<std::pair<float, float>>& corners;

  template <class Archive>
  void serialize(Archive& archive, unsigned int /*version*/) {
    bounded_text::CornerCount count;
    archive >> count;
    // Archives before library version 4 carry no element version.
    if (boost::archive::library_version_type(3) < archive.get_library_version()) {
      boost::serialization::item_version_type elementVersion(0);
      archive >> elementVersion;
    }
    std::vector<std::pair<float, float>> read;
    for (std::size_t i = 0; i < count.value; ++i) {
      std::pair<float, float> corner;
      archive >> corner;
      read.push_back(corner);
    }
    corners = std::move(read);
  }
};

}  // namespace

}  // namespace vyr::algorithms::segmentation

// Every class is written with its class information (tracking flag and version), untracked and
// at version 0: readers elsewhere expect exactly this preamble, so these settings never change.
#define VYR_REGION_TEXT_CLASS(type)                                         \
  BOOST_CLASS_IMPLEMENTATION(type, boost::serialization::object_class_info) \
  BOOST_CLASS_TRACKING(type, boost::serialization::track_never)             \
  BOOST_CLASS_VERSION(type, 0)

VYR_REGION_TEXT_CLASS(vyr::algorithms::segmentation::ImageRegion)
VYR_REGION_TEXT_CLASS(vyr::algorithms::segmentation::RectangularImageRegion)
VYR_REGION_TEXT_CLASS(vyr::algorithms::segmentation::CircularImageRegion)
VYR_REGION_TEXT_CLASS(vyr::algorithms::segmentation::PolygonalImageRegion)
VYR_REGION_TEXT_CLASS(vyr::algorithms::segmentation::FaceImageRegion)
VYR_REGION_TEXT_CLASS(vyr::algorithms::segmentation::CornerListReader)
#undef VYR_REGION_TEXT_CLASS

// Read straight from the stream, without a preamble of their own, as the string and the count
// they stand for.
BOOST_CLASS_IMPLEMENTATION(vyr::algorithms::segmentation::bounded_text::BoundedString,
                           boost::serialization::primitive_type)
BOOST_CLASS_IMPLEMENTATION(vyr::algorithms::segmentation::bounded_text::CornerCount,
                           boost::serialization::primitive_type)

namespace vyr::algorithms::segmentation {

namespace {

// The library version the text declares when written by the stream operators, and the highest
// one they read.
constexpr unsigned int ARCHIVE_LIBRARY_VERSION = 18;
// serializeImageRegion hands out text declaring this older version, which every reader since
// accepts; the layout of the region classes is the same in both.
constexpr char PORTABLE_LIBRARY_VERSION[] = "12";
constexpr char WRITTEN_LIBRARY_VERSION[] = "18";
// The version token follows the signature's length "22", a blank, the signature and a blank.
constexpr std::size_t LIBRARY_VERSION_OFFSET = 26;
constexpr std::size_t LIBRARY_VERSION_LENGTH = 2;

void throwArchiveError(boost::archive::archive_exception::exception_code code) {
  throw boost::archive::archive_exception(code);
}

// The header is written and read here rather than by the archive, so that the declared version
// stays 18 whatever the archive library's own version, and so that the signature's declared
// length is checked before anything is allocated for it.
void writeHeader(boost::archive::text_oarchive& archive) {
  archive << std::string(boost::archive::BOOST_ARCHIVE_SIGNATURE());
  archive << boost::archive::library_version_type(ARCHIVE_LIBRARY_VERSION);
}

void readHeader(boost::archive::text_iarchive& archive, std::istream& in) {
  const std::string expected(boost::archive::BOOST_ARCHIVE_SIGNATURE());
  std::size_t length = 0;
  archive >> length;
  if (length != expected.size()) {
    throwArchiveError(boost::archive::archive_exception::invalid_signature);
  }
  in.get();
  std::string signature(length, '\0');
  in.read(&signature[0], static_cast<std::streamsize>(length));
  if (signature != expected) {
    throwArchiveError(boost::archive::archive_exception::invalid_signature);
  }
  boost::archive::library_version_type version;
  archive >> version;
  archive.set_library_version(version);
  if (boost::archive::library_version_type(ARCHIVE_LIBRARY_VERSION) < version) {
    throwArchiveError(boost::archive::archive_exception::unsupported_version);
  }
}

template <class Region>
std::ostream& writeArchive(std::ostream& out, const Region& region) {
  {
    boost::archive::text_oarchive archive(out, boost::archive::no_header);
    writeHeader(archive);
    archive << region;
  }  // the archive ends its text with a line feed as it closes
  return out;
}

template <class Region>
std::istream& readArchive(std::istream& in, Region& region) {
  boost::archive::text_iarchive archive(in, boost::archive::no_header);
  readHeader(archive, in);
  archive >> region;
  // The writer ends every archive with a line feed. Without it the text may have been cut
  // inside its last number, which would then be read as another value (0.25 as 2.5).
  if (in.peek() != '\n') {
    throwArchiveError(boost::archive::archive_exception::input_stream_error);
  }
  return in;
}

template <class Region>
std::shared_ptr<ImageRegion> readRegion(std::shared_ptr<Region> region, const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> *region;
  return region;
}

}  // namespace

template <class Archive>
void ImageRegion::serialize(Archive& archive, unsigned int /*version*/) {
  if constexpr (Archive::is_loading::value) {
    bounded_text::BoundedString text{segmenter};
    archive >> text;
  } else {
    archive << segmenter;
  }
  archive& localIndex;
  archive& regionType;
}

template <class Archive>
void RectangularImageRegion::serialize(Archive& archive, unsigned int /*version*/) {
  archive& boost::serialization::base_object<ImageRegion>(*this);
  archive& center;
  archive& width;
  archive& height;
  archive& angle;
}

template <class Archive>
void CircularImageRegion::serialize(Archive& archive, unsigned int /*version*/) {
  archive& boost::serialization::base_object<ImageRegion>(*this);
  archive& center;
  archive& radius;
}

template <class Archive>
void PolygonalImageRegion::serialize(Archive& archive, unsigned int /*version*/) {
  archive& boost::serialization::base_object<ImageRegion>(*this);
  if constexpr (Archive::is_loading::value) {
    CornerListReader reader{polygon};
    archive >> reader;
  } else {
    archive << polygon;
  }
}

template <class Archive>
void FaceImageRegion::serialize(Archive& archive, unsigned int /*version*/) {
  archive& boost::serialization::base_object<ImageRegion>(*this);
  archive& center;
  archive& width;
  archive& height;
  archive& angle;
  archive& leftEyeCenter;
  archive& leftEyeWidth;
  archive& leftEyeHeight;
  archive& leftEyeAngle;
  archive& rightEyeCenter;
  archive& rightEyeWidth;
  archive& rightEyeHeight;
  archive& rightEyeAngle;
}

std::ostream& operator<<(std::ostream& out, const ImageRegion& region) {
  return writeArchive(out, region);
}

std::ostream& operator<<(std::ostream& out, const RectangularImageRegion& region) {
  return writeArchive(out, region);
}

std::ostream& operator<<(std::ostream& out, const CircularImageRegion& region) {
  return writeArchive(out, region);
}

std::ostream& operator<<(std::ostream& out, const PolygonalImageRegion& region) {
  return writeArchive(out, region);
}

std::ostream& operator<<(std::ostream& out, const FaceImageRegion& region) {
  return writeArchive(out, region);
}

std::istream& operator>>(std::istream& in, ImageRegion& region) { return readArchive(in, region); }

std::istream& operator>>(std::istream& in, RectangularImageRegion& region) {
  return readArchive(in, region);
}

std::istream& operator>>(std::istream& in, CircularImageRegion& region) {
  return readArchive(in, region);
}

std::istream& operator>>(std::istream& in, PolygonalImageRegion& region) {
  return readArchive(in, region);
}

std::istream& operator>>(std::istream& in, FaceImageRegion& region) {
  return readArchive(in, region);
}

std::string serializeImageRegion(const std::shared_ptr<const ImageRegion>& region) {
  // The classic locale keeps the numbers in the plain form the grammar requires, whatever the
  // host's global locale.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  if (region) {
    if (const auto* rectangle = dynamic_cast<const RectangularImageRegion*>(region.get())) {
      out << *rectangle;
    } else if (const auto* circle = dynamic_cast<const CircularImageRegion*>(region.get())) {
      out << *circle;
    } else if (const auto* polygon = dynamic_cast<const PolygonalImageRegion*>(region.get())) {
      out << *polygon;
    } else if (const auto* face = dynamic_cast<const FaceImageRegion*>(region.get())) {
      out << *face;
    } else {
      out << *region;
    }
  }
  std::string text = out.str();
  if (text.substr(LIBRARY_VERSION_OFFSET, LIBRARY_VERSION_LENGTH) != WRITTEN_LIBRARY_VERSION) {
    throw std::runtime_error("invalid boost serialization::archive class version.");
  }
  text.replace(LIBRARY_VERSION_OFFSET, LIBRARY_VERSION_LENGTH, PORTABLE_LIBRARY_VERSION);
  return text;
}

std::shared_ptr<ImageRegion> deserializeImageRegion(const RegionType& type, const std::string& text,
                                                    const std::string& segmenter,
                                                    const int& localIndex, const int& globalIndex) {
  // The region is built with empty geometry; reading replaces every stored field, and on a
  // failure the region is released with the exception.
  const std::pair<float, float> origin{0.0f, 0.0f};
  switch (type) {
    case RegionType::RECTANGLE:
      return readRegion(std::make_shared<RectangularImageRegion>(segmenter, localIndex, globalIndex,
                                                                 origin, 0.0f, 0.0f, 0.0f),
                        text);
    case RegionType::CIRCLE:
      return readRegion(
          std::make_shared<CircularImageRegion>(segmenter, localIndex, globalIndex, origin, 0.0f),
          text);
    case RegionType::POLYGON:
      return readRegion(
          std::make_shared<PolygonalImageRegion>(segmenter, localIndex, globalIndex,
                                                 std::vector<std::pair<float, float>>()),
          text);
    case RegionType::FACE_4:
    case RegionType::FACE_5:
      return readRegion(std::make_shared<FaceImageRegion>(segmenter, localIndex, globalIndex,
                                                          origin, 0.0f, 0.0f, 0.0f, type),
                        text);
    default:
      throw std::runtime_error("invalid region type.");
  }
}

}  // namespace vyr::algorithms::segmentation
