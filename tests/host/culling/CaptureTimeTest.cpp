/*
 * Checks the reading of capture times, first from EXIF text alone and then from whole files. The
 * text cases compare seconds since 1970 or the absence of a value; the file cases write JPEGs with
 * known times into a temporary folder and read them back. The tests on files are skipped where the
 * sample photographs are not available.
 */
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "culling/CaptureTime.hpp"
#include "support/BurstFrames.hpp"
#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"
#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

struct DateCase {
  std::string dateTime;
  std::string subSeconds;
  std::optional<double> expected;
};

// GoogleTest finds this function by its name and argument type and uses it to show a case readably
// instead of as raw bytes.
void PrintTo(const DateCase& date, std::ostream* output) {
  *output << '"' << date.dateTime << "\" \"" << date.subSeconds << '"';
}

class ExifDateTime : public testing::TestWithParam<DateCase> {};

TEST_P(ExifDateTime, GivesTheSecondsSince1970OrNone) {
  const DateCase& date = GetParam();
  const std::optional<double> seconds = exifDateTimeSeconds(date.dateTime, date.subSeconds);
  // Stops at a mismatch, so that the comparison below does not dereference an empty result.
  ASSERT_EQ(seconds.has_value(), date.expected.has_value()) << date.dateTime;
  if (date.expected) {
    EXPECT_DOUBLE_EQ(*seconds, *date.expected) << date.dateTime;
  }
}

// Sub-seconds are digits after the decimal point, not a count: "25" and "250" both add 0.25, and
// "7 " adds 0.7 with its trailing blank ignored. The date and time are counted without any time
// zone shift.
INSTANTIATE_TEST_SUITE_P(Dates, ExifDateTime,
                         testing::Values(DateCase{"1970:01:01 00:00:00", "", 0.0},
                                         DateCase{"2000:03:01 12:34:56", "25", 951914096.25},
                                         DateCase{"2000:03:01 12:34:56", "250", 951914096.25},
                                         DateCase{"2024:02:29 23:59:59", "", 1709251199.0},
                                         DateCase{"2024:03:01 00:00:00", "7 ", 1709251200.7},
                                         DateCase{"2024-02-29 23:59:59", "", std::nullopt},
                                         DateCase{"2024:13:01 00:00:00", "", std::nullopt},
                                         DateCase{"    :  :     :  :  ", "", std::nullopt},
                                         DateCase{"2024:02:29", "", std::nullopt},
                                         DateCase{"", "", std::nullopt}));

TEST(CaptureTime, ReadsTheOriginalTimeWithItsFractionFromAPhotograph) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  test::TemporaryFolder folder;
  const cv::Mat photograph = cv::imread(test::samplePhotograph("fruits.jpg").string());
  const auto first = folder.get() / "first.jpg";
  const auto second = folder.get() / "second.jpg";
  // The two times, 59.75 seconds and 60.25 seconds into the same minute, straddle a minute
  // boundary. Half a second comes out only if both the fractions and the carry are right.
  test::writeJpegTakenAt(first, photograph, "2026:05:01 10:00:59", "75");
  test::writeJpegTakenAt(second, photograph, "2026:05:01 10:01:00", "25");
  const std::optional<double> firstTime = captureTime(first);
  const std::optional<double> secondTime = captureTime(second);
  ASSERT_TRUE(firstTime && secondTime);
  EXPECT_DOUBLE_EQ(*secondTime - *firstTime, 0.5);
}

TEST(CaptureTime, IsNoneForAFileWithoutOneOrThatIsNoImageOrMissing) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  test::TemporaryFolder folder;
  test::writeBytes(folder.get() / "text.jpg", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'});
  // The sample is a readable photograph without a capture time. As with the text file and the
  // missing file, the answer is an empty value and not an exception.
  EXPECT_FALSE(captureTime(test::samplePhotograph("fruits.jpg")));
  EXPECT_FALSE(captureTime(folder.get() / "text.jpg"));
  EXPECT_FALSE(captureTime(folder.get() / "missing.jpg"));
}

}  // namespace
}  // namespace vyr::host
