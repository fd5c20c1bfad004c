/*
 * Pins down the text form of image regions, byte for byte when writing and error code by error
 * code when reading. The stream operator follows the static type and declares version 18, while
 * serializeImageRegion follows the dynamic type and declares version 12. Reading picks the class
 * from the requested type, takes the stored fields from the text and keeps the global index it is
 * given, since that index is not written. Later tests cut texts short or declare huge counts,
 * which must end in an archive_exception.
 */
#include <vyr/algorithms/segmentation/ImageRegionSerialization.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include <gtest/gtest.h>
#include "support/ThrownMessage.hpp"

namespace {

using boost::archive::archive_exception;
using vyr::algorithms::segmentation::CircularImageRegion;
using vyr::algorithms::segmentation::deserializeImageRegion;
using vyr::algorithms::segmentation::FaceImageRegion;
using vyr::algorithms::segmentation::ImageRegion;
using vyr::algorithms::segmentation::PolygonalImageRegion;
using vyr::algorithms::segmentation::RectangularImageRegion;
using vyr::algorithms::segmentation::RegionType;
using vyr::algorithms::segmentation::serializeImageRegion;

// The signature is preceded by its length: "serialization::archive" has 22 characters. The version
// 18 starts at offset 26, which the tests that replace it rely on.
const std::string HEADER = "22 serialization::archive 18 ";
// After the header come two pairs of zeros, then the base part: name length 8, the name, local
// index 2 and type 1. One more pair of zeros leads the geometry: centre, width, height and angle.
// Nine digits after the point show 0.2f as 2.000000030e-01.
const std::string RECTANGLE_LINE =
    "22 serialization::archive 18 0 0 0 0 8 detector 2 1 0 0 5.000000000e-01 2.500000000e-01 "
    "2.000000030e-01 1.000000015e-01 0.000000000e+00\n";

RectangularImageRegion exampleRectangle() {
  // The global index 9 appears nowhere in the expected line, which shows that it is left out of
  // the text.
  return RectangularImageRegion("detector", 2, 9, {0.5f, 0.25f}, 0.2f, 0.1f, 0.0f);
}

// The operator is chosen by the static type, so passing a reference to the base class writes the
// base part alone.
template <class Region>
std::string written(const Region& region) {
  std::ostringstream out;
  out << region;
  return out.str();
}

struct LineCase {
  const char* name;
  // A callable, so the region is built and written inside the running test and a failure there
  // counts against that case.
  std::function<std::string()> write;
  std::string line;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LineCase& testCase, std::ostream* out) { *out << testCase.name; }

class RegionTextLine : public testing::TestWithParam<LineCase> {};

TEST_P(RegionTextLine, IsWrittenExactly) { EXPECT_EQ(GetParam().write(), GetParam().line); }

INSTANTIATE_TEST_SUITE_P(
    Lines, RegionTextLine,
    testing::Values(
        LineCase{"Rectangle", [] { return written(exampleRectangle()); }, RECTANGLE_LINE},
        LineCase{"NewFaceWithEmptySegmenter",
                 [] {
                   // An empty segmenter is length 0 with nothing between its two blanks, hence the
                   // double blank before the 3. An eye that has not been set is written as four
                   // times -1 and an angle of 0.
                   return written(FaceImageRegion("", 3, 1, {0.5f, 0.25f}, 0.2f, 0.1f, 0.0f,
                                                  RegionType::FACE_5));
                 },
                 HEADER + "0 0 0 0 0  3 5 0 0 5.000000000e-01 2.500000000e-01 2.000000030e-01 "
                          "1.000000015e-01 0.000000000e+00 -1.000000000e+00 -1.000000000e+00 "
                          "-1.000000000e+00 -1.000000000e+00 0.000000000e+00 -1.000000000e+00 "
                          "-1.000000000e+00 -1.000000000e+00 -1.000000000e+00 0.000000000e+00\n"},
        LineCase{"Circle",
                 [] {
                   return written(CircularImageRegion("c", -4, 1, {0.5f, 1.0f}, 0.25f));
                 },
                 HEADER + "0 0 0 0 1 c -4 2 0 0 5.000000000e-01 1.000000000e+00 2.500000000e-01\n"},
        LineCase{"PolygonWithoutCorners",
                 [] { return written(PolygonalImageRegion("poly", 0, 1, {})); },
                 HEADER + "0 0 0 0 4 poly 0 3 0 0 0 0\n"},
        LineCase{"PolygonWithCorners",
                 [] {
                   // After the pair of zeros come the corner count and another zero. Two more
                   // zeros stand ahead of the first corner only, so they are absent from the line
                   // of the polygon without corners.
                   return written(PolygonalImageRegion("poly", 0, 1, {{0.1f, 0.2f}, {0.3f, 0.4f}}));
                 },
                 HEADER + "0 0 0 0 4 poly 0 3 0 0 2 0 0 0 1.000000015e-01 2.000000030e-01 "
                          "3.000000119e-01 4.000000060e-01\n"},
        LineCase{"BasePartOnly",
                 [] { return written(static_cast<const ImageRegion&>(exampleRectangle())); },
                 HEADER + "0 0 8 detector 2 1\n"},
        LineCase{"SegmenterWithBlanks",
                 [] {
                   // The length 9 tells the reader where the name ends, so the blank inside "two
                   // words" does not split it.
                   return written(CircularImageRegion("two words", 1, 1, {0.0f, 0.0f}, 1.0f));
                 },
                 HEADER + "0 0 0 0 9 two words 1 2 0 0 0.000000000e+00 0.000000000e+00 "
                          "1.000000000e+00\n"}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(SerializeImageRegion, DeclaresVersion12) {
  std::string expected = RECTANGLE_LINE;
  // Offset 26 is two digits, a blank, 22 signature characters and a blank. Apart from the version
  // the text must equal the streamed one.
  expected.replace(26, 2, "12");
  EXPECT_EQ(serializeImageRegion(std::make_shared<RectangularImageRegion>(exampleRectangle())),
            expected);
}

TEST(SerializeImageRegion, WritesTheDynamicClass) {
  // The pointer is to the base class, so finding the face's numbers in the text shows that the
  // actual class was looked up. make_shared cannot forward a braced list, hence make_pair.
  const std::shared_ptr<const ImageRegion> face = std::make_shared<FaceImageRegion>(
      "faces", 1, 2, std::make_pair(0.5f, 0.5f), 0.1f, 0.1f, 0.0f, RegionType::FACE_6);
  const std::string text = serializeImageRegion(face);
  EXPECT_EQ(text.substr(0, 29), "22 serialization::archive 12 ");
  // Header, three preambles, base part and 15 floats of the face.
  std::istringstream tokens(text);
  std::size_t count = 0;
  for (std::string token; tokens >> token;) {
    ++count;
  }
  // In total 28 tokens. The base part is name length, name, local index and type; the 15 floats
  // are five each for the face and its two eyes.
  EXPECT_EQ(count, 3u + 6u + 4u + 15u);
}

TEST(SerializeImageRegion, EmptyPointerIsOutOfRange) {
  EXPECT_THROW(serializeImageRegion(nullptr), std::out_of_range);
}

TEST(SerializeImageRegion, KeepsTheGrammarUnderAGroupingLocale) {
  // A host may install a global locale that groups digits; the text must not change with it.
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    // A group size of 1 repeats, so under this locale 1234 would come out as 1'2'3'4 and 0.5 as
    // 0,5.
    std::string do_grouping() const override { return "\1"; }
    char do_decimal_point() const override { return ','; }
  };
  // A stream takes the global locale when it is constructed, so the locale must be in place before
  // the call. The locale owns the facet and deletes it.
  const std::locale previous = std::locale::global(std::locale(std::locale(), new Grouping));
  const std::string text = serializeImageRegion(
      std::make_shared<CircularImageRegion>("c", 1234, 1, std::make_pair(0.5f, 0.5f), 0.5f));
  // Put back before the check, so that later output of the test program is formatted as before.
  std::locale::global(previous);
  EXPECT_EQ(text,
            "22 serialization::archive 12 0 0 0 0 1 c 1234 2 0 0 5.000000000e-01 "
            "5.000000000e-01 5.000000000e-01\n");
}

TEST(RegionTextWriting, FailedStreamThrowsOutputStreamError) {
  std::ostringstream out;
  // The writer must turn a failed stream into an exception, since a standard stream by default
  // just ignores further output.
  out.setstate(std::ios_base::badbit);
  try {
    out << exampleRectangle();
    // Without this line, writing that throws nothing would pass the test.
    FAIL() << "nothing thrown";
  } catch (const archive_exception& error) {
    EXPECT_EQ(error.code, archive_exception::output_stream_error);
  }
}

TEST(DeserializeImageRegion, RoundTripKeepsTheGivenGlobalIndex) {
  const RectangularImageRegion original("detector", 2, 9, {0.3f, 0.6f}, 0.2f, 0.1f, -45.5f);
  // The name "x" and the index 7 give way to "detector" and 2 from the text. The last argument,
  // 42, stays, because the text carries no global index.
  const std::shared_ptr<ImageRegion> read = deserializeImageRegion(
      RegionType::RECTANGLE,
      serializeImageRegion(std::make_shared<RectangularImageRegion>(original)), "x", 7, 42);
  const auto* rectangle = dynamic_cast<const RectangularImageRegion*>(read.get());
  ASSERT_NE(rectangle, nullptr);
  EXPECT_EQ(rectangle->getSegmenter(), "detector");
  EXPECT_EQ(rectangle->getLocalIndex(), 2);
  EXPECT_EQ(rectangle->getGlobalIndex(), 42);
  EXPECT_EQ(rectangle->getRegionType(), RegionType::RECTANGLE);
  // Exact comparison holds because the text has ten significant digits and nine are enough to
  // identify a float.
  EXPECT_EQ(rectangle->getCenter(), original.getCenter());
  EXPECT_EQ(rectangle->getWidth(), original.getWidth());
  EXPECT_EQ(rectangle->getHeight(), original.getHeight());
  EXPECT_EQ(rectangle->getAngle(), original.getAngle());
}

TEST(DeserializeImageRegion, RoundTripOfAFaceKeepsItsEyes) {
  FaceImageRegion original("faces", 1, 2, {0.4f, 0.5f}, 0.3f, 0.2f, 10.0f, RegionType::FACE_5);
  // The two eyes get different numbers throughout, so reading them in the wrong order would show.
  original.setLeftEye({0.35f, 0.45f}, 0.05f, 0.03f, 400.0f);
  original.setRightEye({0.45f, 0.46f}, 0.06f, 0.04f, -5.0f);
  const std::shared_ptr<ImageRegion> read = deserializeImageRegion(
      RegionType::FACE_4, serializeImageRegion(std::make_shared<FaceImageRegion>(original)), "x", 0,
      3);
  const auto* face = dynamic_cast<const FaceImageRegion*>(read.get());
  ASSERT_NE(face, nullptr);
  // The stored type wins over the requested one.
  EXPECT_EQ(face->getRegionType(), RegionType::FACE_5);
  EXPECT_EQ(face->getLeftEyeCenter(), original.getLeftEyeCenter());
  EXPECT_EQ(face->getRightEyeHeight(), original.getRightEyeHeight());
  // Writing it again gives the same text, so the eye angles survived as well.
  EXPECT_EQ(written(*face), written(original));
}

TEST(DeserializeImageRegion, RoundTripOfAPolygon) {
  const PolygonalImageRegion original("poly", 5, 1, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.9f, 0.0f}});
  const std::shared_ptr<ImageRegion> read = deserializeImageRegion(
      RegionType::POLYGON, serializeImageRegion(std::make_shared<PolygonalImageRegion>(original)),
      "x", 0, 3);
  const auto* polygon = dynamic_cast<const PolygonalImageRegion*>(read.get());
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon->getPolygon(), original.getPolygon());
}

TEST(DeserializeImageRegion, StoredTypeIsTakenUnchecked) {
  std::string text = RECTANGLE_LINE;
  // The first " 2 1 " is the local index and the type, so this sets the stored type to 7. The
  // requested type alone picks the class; the stored number goes into the region as it stands.
  text.replace(text.find(" 2 1 "), 5, " 2 7 ");
  EXPECT_EQ(deserializeImageRegion(RegionType::RECTANGLE, text, "x", 0, 0)->getRegionType(),
            RegionType{7});
}

class RejectedRegionType : public testing::TestWithParam<RegionType> {};

TEST_P(RejectedRegionType, ThrowsBeforeReading) {
  // The text is whole and freshly written, so the error must come from the requested type. A
  // FACE_6 region can thus be written, but not requested when reading.
  const std::string faceText = serializeImageRegion(std::make_shared<FaceImageRegion>(
      "faces", 1, 2, std::make_pair(0.5f, 0.5f), 0.1f, 0.1f, 0.0f, RegionType::FACE_6));
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>(
                [&] { deserializeImageRegion(GetParam(), faceText, "x", 0, 0); }),
            "invalid region type.");
}

INSTANTIATE_TEST_SUITE_P(OutsideOneToFive, RejectedRegionType,
                         testing::Values(RegionType::UNDEFINED, RegionType::FACE_6, RegionType{7}));

TEST(RegionTextReading, AssignsStoredFieldsAndKeepsTheGlobalIndex) {
  CircularImageRegion region("before", 1, 55, {0.0f, 0.0f}, 0.0f);
  // The source region has global index 3, which is not in the text, so the target keeps its own
  // 55.
  std::istringstream in(written(CircularImageRegion("after", 9, 3, {0.5f, 0.25f}, 0.125f)));
  in >> region;
  EXPECT_EQ(region.getSegmenter(), "after");
  EXPECT_EQ(region.getLocalIndex(), 9);
  EXPECT_EQ(region.getGlobalIndex(), 55);
  EXPECT_EQ(region.getCenter(), std::make_pair(0.5f, 0.25f));
  EXPECT_EQ(region.getRadius(), 0.125f);
}

TEST(RegionTextReading, ReadsTheBasePartOnly) {
  RectangularImageRegion region("before", 1, 55, {0.5f, 0.5f}, 0.1f, 0.1f, 0.0f);
  // The text ends after the base part. The cast picks the base class reader, which does not ask
  // for the geometry, so the width stays 0.1.
  std::istringstream in(HEADER + "0 0 5 other 4 1\n");
  in >> static_cast<ImageRegion&>(region);
  EXPECT_EQ(region.getSegmenter(), "other");
  EXPECT_EQ(region.getLocalIndex(), 4);
  EXPECT_EQ(region.getWidth(), 0.1f);
}

struct VersionCase {
  const char* version;
  bool accepted;
};

class LibraryVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(LibraryVersion, IsReadUpTo18) {
  std::string text = RECTANGLE_LINE;
  // Old and new version are both two characters long, so the rest of the line stays where it was.
  text.replace(26, 2, GetParam().version);
  if (GetParam().accepted) {
    EXPECT_EQ(deserializeImageRegion(RegionType::RECTANGLE, text, "x", 0, 0)->getSegmenter(),
              "detector");
    return;
  }
  try {
    deserializeImageRegion(RegionType::RECTANGLE, text, "x", 0, 0);
    FAIL() << "nothing thrown";
  } catch (const archive_exception& error) {
    EXPECT_EQ(error.code, archive_exception::unsupported_version);
  }
}

// 18 is the highest version accepted here and 19 the nearest one refused; 12 is the version
// serializeImageRegion declares.
INSTANTIATE_TEST_SUITE_P(Versions, LibraryVersion,
                         testing::Values(VersionCase{"12", true}, VersionCase{"18", true},
                                         VersionCase{"19", false}, VersionCase{"99", false}));

struct BadTextCase {
  const char* name;
  RegionType type;
  std::string text;
  // The code matters and not just the exception type: a caller can tell a wrong signature from
  // text that is damaged or ends early.
  archive_exception::exception_code code;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadTextCase& testCase, std::ostream* out) { *out << testCase.name; }

class BadRegionText : public testing::TestWithParam<BadTextCase> {};

TEST_P(BadRegionText, FailsWithTheArchiveError) {
  try {
    deserializeImageRegion(GetParam().type, GetParam().text, "x", 0, 0);
    FAIL() << "nothing thrown";
  } catch (const archive_exception& error) {
    EXPECT_EQ(error.code, GetParam().code) << error.what();
  }
}

// Everything up to the corner count. A text goes on with the count, three zeros and the
// coordinates.
const std::string POLYGON_START = HEADER + "0 0 0 0 4 poly 0 3 0 0 ";

// A face needs 15 numbers where the rectangle text has 5. The truncated case loses 20 characters:
// the line feed, the whole angle and the end of the height, which then stops at 1.000000015e. The
// other signature keeps its length of 22, so the characters themselves have to be compared.
// Lengths and counts that are negative or exceed the text must give an archive error rather than
// an attempt to allocate them.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadRegionText,
    testing::Values(
        BadTextCase{"FaceReadFromRectangleText", RegionType::FACE_4, RECTANGLE_LINE,
                    archive_exception::input_stream_error},
        BadTextCase{"Empty", RegionType::RECTANGLE, "", archive_exception::input_stream_error},
        BadTextCase{"OtherSignature", RegionType::RECTANGLE,
                    "22 serialization::archivX 18 0 0 0 0 1 d 0 1\n",
                    archive_exception::invalid_signature},
        BadTextCase{"HugeSignatureLength", RegionType::RECTANGLE,
                    "999999999999 serialization::archive 18 0 0\n",
                    archive_exception::invalid_signature},
        BadTextCase{"TruncatedInTheGeometry", RegionType::RECTANGLE,
                    RECTANGLE_LINE.substr(0, RECTANGLE_LINE.size() - 20),
                    archive_exception::input_stream_error},
        BadTextCase{"GarbledNumber", RegionType::CIRCLE,
                    HEADER + "0 0 0 0 1 c 1 2 0 0 5.0e-01 abc 1.0\n",
                    archive_exception::input_stream_error},
        BadTextCase{"HugeSegmenterLength", RegionType::CIRCLE,
                    HEADER + "0 0 0 0 1000000000000 c 1 2 0 0 0 0 0\n",
                    archive_exception::input_stream_error},
        BadTextCase{"NegativeSegmenterLength", RegionType::CIRCLE,
                    HEADER + "0 0 0 0 -1 c 1 2 0 0 0 0 0\n", archive_exception::input_stream_error},
        BadTextCase{"SegmenterLongerThanText", RegionType::CIRCLE, HEADER + "0 0 0 0 40 c 1 2\n",
                    archive_exception::input_stream_error},
        BadTextCase{"HugeCornerCount", RegionType::POLYGON,
                    POLYGON_START + "1000000000000 0 0 0 1 2\n",
                    archive_exception::input_stream_error},
        BadTextCase{"NegativeCornerCount", RegionType::POLYGON, POLYGON_START + "-1 0 0 0 1 2\n",
                    archive_exception::input_stream_error},
        BadTextCase{"MoreCornersThanGiven", RegionType::POLYGON,
                    POLYGON_START + "3 0 0 0 1 2 3 4\n", archive_exception::input_stream_error}),
    [](const testing::TestParamInfo<BadTextCase>& info) { return info.param.name; });

// A cut inside the last number would otherwise read as another value: a radius 0.25 as 2.5, an
// angle 30 as 3. The line feed the writer always ends with shows that the text is whole.
TEST(BadRegionText, EveryCutOfAWrittenTextFails) {
  FaceImageRegion face("faces", 1, 2, {0.4f, 0.5f}, 0.3f, 0.2f, 30.0f, RegionType::FACE_5);
  // One eye is set and the other left at its defaults, so the cuts fall into both kinds of
  // numbers.
  face.setRightEye({0.6f, 0.45f}, 0.05f, 0.03f, 400.0f);
  const std::vector<std::pair<RegionType, std::shared_ptr<const ImageRegion>>> regions = {
      {RegionType::RECTANGLE, std::make_shared<RectangularImageRegion>(
                                  "d", 0, 0, std::make_pair(0.5f, 0.5f), 0.2f, 0.1f, 30.0f)},
      {RegionType::CIRCLE,
       std::make_shared<CircularImageRegion>("c", 0, 0, std::make_pair(0.5f, 0.5f), 0.25f)},
      {RegionType::POLYGON, std::make_shared<PolygonalImageRegion>(
                                "p", 0, 0, std::vector<std::pair<float, float>>{{0.1f, 0.2f}})},
      {RegionType::FACE_5, std::make_shared<FaceImageRegion>(face)}};
  for (const auto& [type, region] : regions) {
    const std::string text = serializeImageRegion(region);
    ASSERT_EQ(text.back(), '\n');
    // The whole text must be readable, or the failures below would prove nothing about the cuts.
    EXPECT_NO_THROW(deserializeImageRegion(type, text, "x", 0, 0));
    // Goes from the empty text up to the one that lacks just the line feed.
    for (std::size_t length = 0; length < text.size(); ++length) {
      EXPECT_THROW(deserializeImageRegion(type, text.substr(0, length), "x", 0, 0),
                   archive_exception)
          << text.substr(0, length);
    }
  }
}

TEST(BadRegionText, CornerCountAtTheBoundIsRead) {
  // Two corners of one-character numbers: the smallest text that holds them.
  const std::shared_ptr<ImageRegion> read =
      deserializeImageRegion(RegionType::POLYGON, POLYGON_START + "2 0 0 0 1 2 3 4\n", "x", 0, 0);
  EXPECT_EQ(dynamic_cast<const PolygonalImageRegion&>(*read).getPolygon(),
            (std::vector<std::pair<float, float>>{{1.0f, 2.0f}, {3.0f, 4.0f}}));
}

TEST(BadRegionText, HugeCornerCountFailsRightAfterTheCount) {
  // Plenty of corners follow, but far fewer than declared: nothing after the count is read.
  std::string corners;
  for (int i = 0; i < 1000; ++i) {
    corners += " 1 2";
  }
  // Ends with the last digit of the count, so its size is the position where reading has to stop;
  // taking in even one zero more would show.
  const std::string start = POLYGON_START + "1000000000000";
  std::istringstream in(start + " 0 0 0" + corners + "\n");
  PolygonalImageRegion polygon("p", 0, 0, {});
  EXPECT_THROW(in >> polygon, archive_exception);
  // Asks the buffer directly, because tellg gives -1 once the stream has failed.
  EXPECT_EQ(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in),
            std::streampos(static_cast<std::streamoff>(start.size())));
}

// A stream that cannot seek, as a pipe: the reader cannot learn how much text is left.
class UnseekableText : public std::streambuf {
 public:
  // The get area points into the member string, so that string must stay unchanged while the
  // buffer is read. The parameter has the same name and has been moved from, hence this->. Seeking
  // fails because the base class's seekoff is not overridden.
  explicit UnseekableText(std::string text) : text(std::move(text)) {
    setg(this->text.data(), this->text.data(), this->text.data() + this->text.size());
  }

 private:
  std::string text;
};

// Gives the code of the archive error, or no_exception when reading succeeds. Any other exception
// passes through and fails the calling test. The region is taken by value, so the caller can pass
// a temporary for the reader to fill.
template <class Region>
archive_exception::exception_code unseekableReadError(const std::string& text, Region region) {
  UnseekableText buffer(text);
  std::istream in(&buffer);
  try {
    in >> region;
  } catch (const archive_exception& error) {
    return error.code;
  }
  return archive_exception::no_exception;
}

TEST(BadRegionText, HugeCountsOnAnUnseekableStreamFailWithoutReserving) {
  // 10^12 corners are declared and one follows. Trying to reserve that many would surface as
  // bad_alloc or length_error, which the helper does not catch.
  EXPECT_EQ(unseekableReadError(POLYGON_START + "1000000000000 0 0 0 1 2\n",
                                PolygonalImageRegion("p", 0, 0, {})),
            archive_exception::input_stream_error);
  // The same for the name length: 10^12 characters are declared, and the text ends after a few.
  EXPECT_EQ(unseekableReadError(HEADER + "0 0 0 0 1000000000000 c 1 2\n",
                                CircularImageRegion("c", 0, 0, {0.0f, 0.0f}, 0.0f)),
            archive_exception::input_stream_error);
}

}  // namespace
