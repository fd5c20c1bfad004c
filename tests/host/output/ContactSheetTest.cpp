/*
 * Turns hand-made entries into the page's JSON data, parses it back and compares it field by field
 * with what went in. Most tests call the data writer alone; those that need the surrounding page
 * write the whole sheet to a string. An entry with a rating becomes a card under "images", one
 * with an error a line under "failed". The awkward inputs are names with markup characters, bytes
 * that are not UTF-8, a score that is not a number and a very long list.
 */
#include "output/ContactSheet.hpp"
#include "output/RatingRecord.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vyr::host {
namespace {

using nlohmann::json;

// The smallest entry that makes a card: a score and one tag. The faces are absent, which differs
// from an empty list, and the causes are empty; tests fill in further fields as they need them.
ContactSheetEntry rated(const std::string& path, float score) {
  ContactSheetEntry entry;
  entry.outcome.path = path;
  entry.outcome.rating =
      Rating{score, {{"Quality score", score}}, std::nullopt, {}, std::nullopt, std::nullopt};
  return entry;
}

std::string contactSheetData(const std::vector<ContactSheetEntry>& entries,
                             const ContactSheetSettings& settings) {
  std::ostringstream data;
  writeContactSheetData(entries, settings, data);
  return data.str();
}

// Sets the error and no rating, which is what sends the entry to the "failed" list.
ContactSheetEntry failed(const std::string& path, const std::string& reason) {
  ContactSheetEntry entry;
  entry.outcome.path = path;
  entry.outcome.error = reason;
  return entry;
}

struct UnsafeName {
  std::string description;
  std::string path;
};

class ContactSheetUnsafeNames : public testing::TestWithParam<UnsafeName> {};

// The data sits in a script element: a "</script>" would end it and a "<!--" would change how
// the rest is read, so neither may appear, while the names come back unchanged.
TEST_P(ContactSheetUnsafeNames, DataHoldsNoMarkupCharactersAndKeepsTheName) {
  const std::string path = GetParam().path;
  const std::string data = contactSheetData({rated(path, 0.5F), failed(path, "bad <b>")}, {});
  EXPECT_EQ(data.find_first_of("<>&"), std::string::npos) << data;
  const json parsed = json::parse(data);
  EXPECT_EQ(parsed["images"][0]["path"], path);
  EXPECT_EQ(parsed["images"][0]["name"], std::filesystem::path(path).filename().string());
  EXPECT_EQ(parsed["failed"][0]["path"], path);
  EXPECT_EQ(parsed["failed"][0]["reason"], "bad <b>");
}

// Test names come from the description, because the paths contain characters that GoogleTest does
// not allow in a name.
INSTANTIATE_TEST_SUITE_P(
    Names, ContactSheetUnsafeNames,
    testing::Values(UnsafeName{"EndOfScript", "/photos/x</script><script>alert(1)</script>.jpg"},
                    UnsafeName{"CommentStart", "/photos/<!--<script>.jpg"},
                    UnsafeName{"Entities", "/photos/a&amp;b>c.jpg"},
                    UnsafeName{"Quotes", "/photos/\"'`.jpg"}),
    [](const testing::TestParamInfo<UnsafeName>& info) { return info.param.description; });

TEST(ContactSheet, PutsTheDataInPlaceOfTheMarkerOnce) {
  std::ostringstream page;
  writeContactSheet({rated("/photos/</script>.jpg", 0.5F)}, {}, page);
  const std::string text = page.str();
  EXPECT_EQ(text.find("@REPORT_DATA@"), std::string::npos);
  // Matches the tag literally, so a change to its attributes or their order in the page has to be
  // repeated here.
  const std::string opening = "<script id=\"report-data\" type=\"application/json\">";
  const std::size_t start = text.find(opening);
  ASSERT_NE(start, std::string::npos);
  const std::size_t dataStart = start + opening.size();
  // The first closing tag after the data has to be the real one. The path itself contains
  // "</script>"; written unescaped it would end the cut too early, and the parse would fail.
  const std::size_t end = text.find("</script>", dataStart);
  const json data = json::parse(text.substr(dataStart, end - dataStart));
  EXPECT_EQ(data["images"][0]["path"], "/photos/</script>.jpg");
}

TEST(ContactSheet, SortsEntriesIntoRatedAndFailedWithWhatTheCardsShow) {
  ContactSheetEntry first = rated("/photos/a.jpg", 0.25F);
  FaceReport open;
  open.box = {0.1F, 0.2F, 0.3F, 0.4F};
  open.eyesClosed = false;
  // The right eye comes first, then the left, and the card's array keeps that order.
  open.eyes = EyeOpenness{0.31F, 0.2875F};
  FaceReport unmeasured;
  unmeasured.box = {0.5F, 0.5F, 0.25F, 0.25F};
  first.outcome.rating->faces = std::vector<FaceReport>{open, unmeasured};
  first.outcome.rating->networkWindow = {0.0F, 0.0556F, 1.0F, 0.8889F};
  first.outcome.rating->causes = {{"blur", 0.75F}, {"noise", 0.125F}};
  first.modified = 1700000000;
  first.outcome.group = GroupMembership{"0123456789ab", true, 2};
  first.thumbnail = ThumbnailLink{"sheet_files/000001.jpg", cv::Size(300, 200)};
  first.rejected = true;
  ContactSheetSettings settings;
  settings.lowThreshold = 0.3F;
  settings.highThreshold = 0.7F;
  settings.created = "2024-05-01 10:00";
  settings.causes = {{"blur", 0.5F}, {"noise", 0.625F}};

  // The failed file stands between the two rated ones, so the cards must be numbered 0 and 1
  // without a gap and in the order given.
  const json data = json::parse(contactSheetData(
      {first, failed("/photos/b.jpg", "is damaged"), rated("/photos/c.jpg", 0.9F)}, settings));

  EXPECT_EQ(data["created"], "2024-05-01 10:00");
  EXPECT_FLOAT_EQ(data["thresholds"]["low"].get<float>(), 0.3F);
  EXPECT_FLOAT_EQ(data["thresholds"]["high"].get<float>(), 0.7F);
  EXPECT_EQ(data["causes"], json::parse(R"([["blur", 0.5], ["noise", 0.625]])"));
  ASSERT_EQ(data["images"].size(), 2U);
  const json& card = data["images"][0];
  EXPECT_EQ(card["name"], "a.jpg");
  EXPECT_EQ(card["url"], "file:///photos/a.jpg");
  EXPECT_FLOAT_EQ(card["score"].get<float>(), 0.25F);
  EXPECT_EQ(card["tags"], json::parse(R"([["Quality score", 0.25]])"));
  // The expected numbers are doubles, and 0.1F widened to a double is not 0.1. The comparison is
  // exact, so it holds only because the numbers are written rounded. The face without measured
  // eyes keeps both keys, with null as their value.
  EXPECT_EQ(card["faces"], json::parse(R"([{"box": [0.1, 0.2, 0.3, 0.4], "eyesClosed": false,
                                             "eyeOpenness": [0.31, 0.2875]},
                                            {"box": [0.5, 0.5, 0.25, 0.25], "eyesClosed": null,
                                             "eyeOpenness": null}])"));
  EXPECT_EQ(card["rejected"], true);
  EXPECT_EQ(card["window"], json::parse("[0.0, 0.0556, 1.0, 0.8889]"));
  EXPECT_EQ(card["causes"], json::parse(R"([["blur", 0.75], ["noise", 0.125]])"));
  // Compared as an integer, the count of seconds exactly as the entry holds it.
  EXPECT_EQ(card["modified"], 1700000000);
  EXPECT_EQ(card["group"], "0123456789ab");
  EXPECT_EQ(card["pick"], true);
  // Width and height are those of the thumbnail, not of the photograph.
  EXPECT_EQ(card["width"], 300);
  EXPECT_EQ(card["height"], 200);
  EXPECT_EQ(card["thumbnail"], "sheet_files/000001.jpg");
  // A card without a thumbnail, a known time or a window still has its fields.
  EXPECT_EQ(data["images"][1]["thumbnail"], "");
  EXPECT_TRUE(data["images"][1]["modified"].is_null());
  EXPECT_TRUE(data["images"][1]["window"].is_null());
  EXPECT_TRUE(data["images"][1]["group"].is_null());
  EXPECT_TRUE(data["images"][1]["pick"].is_null());
  EXPECT_EQ(data["images"][1]["rejected"], false);
  EXPECT_TRUE(data["images"][1]["detail"].is_null());
  EXPECT_TRUE(data["images"][1]["subject"].is_null());
  EXPECT_EQ(data["failed"], json::parse(R"([{"path": "/photos/b.jpg", "reason": "is damaged"}])"));
}

// The detail view reaches the page as JSON Lines give it, its boxes as the arrays the page
// draws and its numbers rounded as the page shows them.
TEST(ContactSheet, CarriesTheDetailViewAsTheRecordGivesIt) {
  ContactSheetEntry entry = rated("/photos/a.jpg", 0.5F);
  entry.outcome.rating->detail = DetailRating{0.612345F, 0.4F, {0.25F, 0.125F, 0.5F, 0.333333F}};

  const json data = json::parse(contactSheetData({entry}, {}));

  // Starts from the record that JSON Lines use, so a field added there but not carried to the page
  // fails this test. Only the three entries whose numbers or shape differ are replaced: 0.612345
  // becomes 0.6123, and the window turns into an array of four numbers.
  json expected = ratingRecord(*entry.outcome.rating)["detail"];
  expected["score"] = 0.6123;
  expected["wholeImageScore"] = 0.4;
  expected["window"] = json::parse("[0.25, 0.125, 0.5, 0.3333]");
  EXPECT_EQ(data["images"][0]["detail"], expected);
}

TEST(ContactSheet, ReplacesBytesThatAreNotUtf8) {
  // The byte E9 alone is not valid UTF-8. The name shown gets the replacement character U+FFFD for
  // it, whereas the link keeps the byte as %E9 and so still leads to the file.
  const json data = json::parse(contactSheetData({rated("/photos/caf\xe9.jpg", 0.5F)}, {}));
  EXPECT_EQ(data["images"][0]["name"], "caf\xef\xbf\xbd.jpg");
  EXPECT_EQ(data["images"][0]["url"], "file:///photos/caf%E9.jpg");
}

TEST(ContactSheet, WritesAScoreThatIsNotANumberAsNull) {
  // JSON has no notation for NaN, so the page's script must expect null where a score would be.
  const json data = json::parse(contactSheetData({rated("/photos/a.jpg", std::nanf(""))}, {}));
  EXPECT_TRUE(data["images"][0]["score"].is_null());
}

TEST(FileUrl, EncodesEveryByteButUnreservedOnesAndSlashes) {
  EXPECT_EQ(fileUrl("/a-b_c.d~/E9z"), "file:///a-b_c.d~/E9z");
  // The percent sign is itself encoded, as %25; otherwise a name containing one could be read as
  // an escape when the link is followed.
  EXPECT_EQ(fileUrl("/my photos/#1?x=%&.jpg"), "file:///my%20photos/%231%3Fx%3D%25%26.jpg");
  // Encoding goes byte by byte, so the two UTF-8 bytes of an accented letter give two escapes.
  EXPECT_EQ(fileUrl("/\xc3\xa9t\xc3\xa9"), "file:///%C3%A9t%C3%A9");
}

// Cards carry their thumbnail by name and shrink to what they show: thousands of photographs
// make a page a browser opens at once.
TEST(ContactSheet, KeepsThePageOfFiveThousandPhotographsUnderTenMegabytes) {
  std::vector<ContactSheetEntry> entries;
  for (int index = 0; index < 5000; ++index) {
    // Long paths and scores with many digits make each entry bulky. The scores run from 0.123456
    // to 0.922456 and repeat after 800 entries.
    ContactSheetEntry entry = rated("/home/someone/Pictures/2024/holiday in the mountains/DSC_" +
                                        std::to_string(10000 + index) + ".JPG",
                                    0.123456F + static_cast<float>(index % 800) / 1000.0F);
    Rating& rating = *entry.outcome.rating;
    // Six decimals in, far fewer on the page: unrounded floats here and in the boxes would add
    // many bytes to each card.
    rating.tags = {
        {"Quality score", rating.score}, {"Low technical quality", 0.56789F}, {"Blurry", 0.45678F}};
    FaceReport face;
    face.box = {0.123456F, 0.234567F, 0.345678F, 0.456789F};
    face.eyesClosed = false;
    rating.faces = std::vector<FaceReport>{face, face};
    rating.networkWindow = cv::Rect2f(0.1F, 0.0F, 0.8F, 1.0F);
    rating.causes = {{"blur", 0.75F},          {"noise", 0.125F},        {"compression", 0.3F},
                     {"under-exposure", 0.1F}, {"over-exposure", 0.05F}, {"low contrast", 0.2F}};
    entry.modified = 1700000000 + index;
    entry.thumbnail =
        ThumbnailLink{"sheet_files/" + std::to_string(100000 + index) + ".jpg", cv::Size(320, 213)};
    entries.push_back(std::move(entry));
  }
  std::ostringstream page;
  writeContactSheet(entries, {}, page);
  // Ten million bytes over 5000 photographs leave at most 2000 bytes for each, with the fixed part
  // of the page included.
  EXPECT_LT(page.str().size(), 10U * 1000U * 1000U);
}

}  // namespace
}  // namespace vyr::host
