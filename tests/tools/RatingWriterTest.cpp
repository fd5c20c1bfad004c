/*
 * Checks the text that rating writers produce as a table, JSON Lines and CSV, and the lookup of a
 * format by name. Ratings are built in memory, passed through a writer into a string stream, and
 * the resulting text is compared whole, searched or parsed back as JSON. No image is decoded and
 * no file is written, so the paths are only text.
 */
#include "RatingWriter.hpp"

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vyr::host {
namespace {

using algorithms::tagging::AnnotationResult;

FileRating rated(const std::string& path, float score, std::vector<AnnotationResult> tags,
                 std::size_t faces, std::vector<CauseStrength> causes = {}) {
  FileRating outcome;
  outcome.path = path;
  outcome.rating = Rating{score, std::move(tags), faces, std::move(causes)};
  return outcome;
}

// The text is read only after finish(): the table's path column is as wide as the longest path,
// which is not known until the last write().
std::string written(OutputFormat format, const std::vector<FileRating>& outcomes) {
  std::ostringstream output;
  const auto writer = makeRatingWriter(format, output);
  for (const auto& outcome : outcomes) {
    writer->write(outcome);
  }
  writer->finish();
  return output.str();
}

// The scores are exact binary fractions, so the tests can compare floats for equality. 0.8125 lies
// midway between two three-digit values and is expected as 0.812 in the table.
const std::vector<FileRating> TWO_FILES = {
    rated("a.jpg", 0.25F, {{"quality", 0.25F}, {"low quality", 0.5F}}, 0),
    rated("folder/long name.png", 0.8125F, {{"quality", 0.8125F}}, 12)};

TEST(RatingWriter, AlignsTheTableColumns) {
  EXPECT_EQ(written(OutputFormat::TABLE, TWO_FILES),
            "path                  score  faces  tags\n"
            "a.jpg                 0.250      0  quality 0.250, low quality 0.500\n"
            "folder/long name.png  0.812     12  quality 0.812\n");
}

TEST(RatingWriter, WritesOneJsonObjectPerLineWithFullScores) {
  std::istringstream lines(written(OutputFormat::JSON_LINES, TWO_FILES));
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line)) {
    objects.push_back(nlohmann::json::parse(line));
  }
  // Stops the test here on a wrong count, since the lines below index both objects.
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[0]["path"], "a.jpg");
  EXPECT_EQ(objects[0]["score"].get<float>(), 0.25F);
  EXPECT_EQ(objects[0]["faces"], 0);
  EXPECT_EQ(objects[0]["tags"][1]["name"], "low quality");
  EXPECT_EQ(objects[0]["tags"][1]["score"].get<float>(), 0.5F);
  EXPECT_EQ(objects[1]["score"].get<float>(), 0.8125F);
  EXPECT_EQ(objects[1]["faces"], 12);
}

TEST(RatingWriter, WritesTheCausesAsAnObjectOnlyWhenThereAreAny) {
  const std::vector<FileRating> outcomes = {
      rated("a.jpg", 0.5F, {{"quality", 0.5F}, {"Blurry", 0.25F}}, 0,
            {{"blur", 0.625F}, {"noise", 0.125F}}),
      rated("b.jpg", 0.5F, {{"quality", 0.5F}}, 0)};
  std::istringstream lines(written(OutputFormat::JSON_LINES, outcomes));
  std::string line;
  std::getline(lines, line);
  const nlohmann::json first = nlohmann::json::parse(line);
  ASSERT_TRUE(first["causes"].is_object());
  EXPECT_EQ(first["causes"].size(), 2U);
  EXPECT_EQ(first["causes"]["blur"].get<float>(), 0.625F);
  EXPECT_EQ(first["causes"]["noise"].get<float>(), 0.125F);
  std::getline(lines, line);
  // Without causes the key itself must be absent, not null or an empty object.
  EXPECT_FALSE(nlohmann::json::parse(line).contains("causes"));
  // The table shows the cause tags among the other tags.
  EXPECT_NE(written(OutputFormat::TABLE, outcomes).find("quality 0.500, Blurry 0.250"),
            std::string::npos);
}

TEST(RatingWriter, WritesAPathThatIsNotUtf8) {
  // The byte E9 followed by a dot is no valid UTF-8 sequence. The writer must replace it with
  // U+FFFD, the bytes EF BF BD, rather than fail on the file.
  const std::string output =
      written(OutputFormat::JSON_LINES, {rated("caf\xE9.jpg", 0.5F, {{"quality", 0.5F}}, 0)});
  EXPECT_EQ(nlohmann::json::parse(output)["path"], "caf\xEF\xBF\xBD.jpg");
}

// Tags are joined by a comma and a space, so two tags force quotes around the field while one tag
// stays bare. A quote inside a quoted field is doubled.
TEST(RatingWriter, QuotesCsvFieldsThatHoldSeparatorsOrQuotes) {
  EXPECT_EQ(written(OutputFormat::CSV, {rated("plain.jpg", 0.5F, {{"quality", 0.5F}}, 1),
                                        rated("with, comma \"and\" quote.jpg", 0.25F,
                                              {{"quality", 0.25F}, {"low", 0.5F}}, 0)}),
            "path,score,faces,tags\n"
            "plain.jpg,0.500,1,quality 0.500\n"
            "\"with, comma \"\"and\"\" quote.jpg\",0.250,0,\"quality 0.250, low 0.500\"\n");
}

TEST(RatingWriter, KnowsTheFormatNamesOfTheCommandLine) {
  EXPECT_EQ(outputFormatFromName("table"), OutputFormat::TABLE);
  EXPECT_EQ(outputFormatFromName("jsonl"), OutputFormat::JSON_LINES);
  EXPECT_EQ(outputFormatFromName("csv"), OutputFormat::CSV);
  EXPECT_THROW(outputFormatFromName("xml"), std::invalid_argument);
}

}  // namespace
}  // namespace vyr::host
