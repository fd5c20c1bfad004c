/*
 * Checks how thumbnails are made, from which pixels, and how they are handed over. makeThumbnail
 * fits an image into 320 pixels on its longer side and encodes it as JPEG, thumbnailSource picks
 * between the decoded photograph and an already resized copy, and ThumbnailsByFile holds results
 * under their file name until take removes them.
 */
#include "output/Thumbnail.hpp"

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/ThrownMessage.hpp"

namespace vyr::host {
namespace {

struct ThumbnailCase {
  std::string description;
  cv::Size image;
  int type;
  cv::Size thumbnail;
};

class ThumbnailSizes : public testing::TestWithParam<ThumbnailCase> {};

TEST_P(ThumbnailSizes, ReducesToTheLongerSideAndNeverEnlarges) {
  const ThumbnailCase& example = GetParam();
  const Thumbnail thumbnail =
      makeThumbnail(cv::Mat(example.image, example.type, cv::Scalar::all(128)));
  EXPECT_EQ(thumbnail.size, example.thumbnail);
  // IMREAD_UNCHANGED keeps a grey JPEG at one channel; the default mode would turn it into three
  // and fail the channel check.
  const cv::Mat decoded = cv::imdecode(thumbnail.jpeg, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(decoded.size(), example.thumbnail);
  EXPECT_EQ(decoded.channels(), CV_MAT_CN(example.type));
}

// Landscape: 4000 x 320 / 6000 = 213.3, so 213. Panorama: 10 x 320 / 10000 = 0.32, raised to 1
// because an image needs at least one row.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThumbnailSizes,
    testing::Values(ThumbnailCase{"Landscape", {6000, 4000}, CV_8UC3, {320, 213}},
                    ThumbnailCase{"Portrait", {3000, 4000}, CV_8UC3, {240, 320}},
                    ThumbnailCase{"Grey", {1000, 1000}, CV_8UC1, {320, 320}},
                    ThumbnailCase{"Panorama", {10000, 10}, CV_8UC3, {320, 1}},
                    ThumbnailCase{"SmallKeptAsItIs", {200, 100}, CV_8UC3, {200, 100}}),
    [](const testing::TestParamInfo<ThumbnailCase>& info) { return info.param.description; });

TEST(ThumbnailSource, TakesTheResizedCopyOnlyWhenItIsAReductionLargeEnough) {
  const cv::Mat decoded(1000, 1500, CV_8UC3);
  const cv::Mat cover(256, 384, CV_8UC3);
  const cv::Mat tooSmall(200, 300, CV_8UC3);
  // Equal data pointers show that the very same pixel buffer was chosen. The cover is 384 wide,
  // past the 320 of a full-size thumbnail; tooSmall has only 300.
  EXPECT_EQ(thumbnailSource(decoded, cover).data, cover.data);
  EXPECT_EQ(thumbnailSource(decoded, tooSmall).data, decoded.data);
  // A small photograph's cover is enlarged: the decoded pixels make the better thumbnail.
  const cv::Mat small(150, 200, CV_8UC3);
  const cv::Mat enlarged(288, 384, CV_8UC3);
  EXPECT_EQ(thumbnailSource(small, enlarged).data, small.data);
}

TEST(Thumbnail, RefusesAnEmptyImage) {
  EXPECT_EQ(test::messageOf([] { makeThumbnail(cv::Mat()); }), "makeThumbnail: empty image");
}

TEST(ThumbnailsByFile, HandsEachThumbnailOutOnce) {
  ThumbnailsByFile thumbnails;
  thumbnails.add("a.jpg", makeThumbnail(cv::Mat(10, 20, CV_8UC3, cv::Scalar::all(0))));
  EXPECT_FALSE(thumbnails.take("b.jpg").has_value());
  const auto taken = thumbnails.take("a.jpg");
  ASSERT_TRUE(taken.has_value());
  // cv::Mat takes rows first, cv::Size width first: 10 rows of 20 columns are 20 x 10.
  EXPECT_EQ(taken->size, cv::Size(20, 10));
  EXPECT_FALSE(thumbnails.take("a.jpg").has_value());
}

TEST(ThumbnailsByFile, KeepsOneThumbnailPerRatingOfAFileNamedTwice) {
  ThumbnailsByFile thumbnails;
  // A second add under the same name must not overwrite the first, or the second take would come
  // back empty.
  thumbnails.add("a.jpg", makeThumbnail(cv::Mat(10, 20, CV_8UC3, cv::Scalar::all(0))));
  thumbnails.add("a.jpg", makeThumbnail(cv::Mat(10, 20, CV_8UC3, cv::Scalar::all(0))));
  EXPECT_TRUE(thumbnails.take("a.jpg").has_value());
  EXPECT_TRUE(thumbnails.take("a.jpg").has_value());
  EXPECT_FALSE(thumbnails.take("a.jpg").has_value());
}

}  // namespace
}  // namespace vyr::host
