/*
 * Feeds hand-made ratings to the table, JSON Lines and CSV writers and compares their text, to the
 * byte where the layout matters. The usual path is a FileRating from a small builder, columns
 * worked out from the paths, a writer over a string stream, one write per file and a final finish.
 * Column widths and the set of columns are fixed when the writer is made, and the heading goes out
 * at that moment. Other tests put a stream that runs full under the writer, or call the helpers
 * for display width, escaping and format names directly.
 */
#include "output/RatingWriter.hpp"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/DisplayWidth.hpp"

namespace vyr::host {
namespace {

using algorithms::tagging::AnnotationResult;

// The number of faces makes that many default reports. Zero gives a list that is present but
// empty, meaning that faces were sought and none found; tests that want no search at all reset the
// list themselves.
FileRating rated(const std::string& path, float score, std::vector<AnnotationResult> tags,
                 std::size_t faces, std::vector<CauseStrength> causes = {}) {
  FileRating outcome;
  outcome.path = path;
  outcome.rating =
      Rating{score,        std::move(tags), std::vector<FaceReport>(faces), std::move(causes),
             std::nullopt, std::nullopt};
  return outcome;
}

// The path column is sized from the complete list before the first row, because rows go out one at
// a time and cannot be realigned later.
OutputColumns columnsFor(const std::vector<FileRating>& outcomes, bool faces = true) {
  std::vector<std::filesystem::path> paths;
  for (const auto& outcome : outcomes) {
    paths.push_back(outcome.path);
  }
  OutputColumns columns;
  columns.pathWidth = pathColumnWidth(paths);
  columns.faces = faces;
  return columns;
}

// Runs a writer from heading to finish and returns the text. The stream is declared before the
// writer, so it outlives the writer that refers to it.
std::string written(OutputFormat format, const std::vector<FileRating>& outcomes,
                    bool faces = true) {
  std::ostringstream output;
  const auto writer = makeRatingWriter(format, output, "the output", columnsFor(outcomes, faces));
  for (const auto& outcome : outcomes) {
    writer->write(outcome);
  }
  writer->finish();
  return output.str();
}

// The scores are sums of powers of two and thus exact as floats, which lets the JSON tests compare
// them without a tolerance.
const std::vector<FileRating> TWO_FILES = {
    rated("a.jpg", 0.25F, {{"quality", 0.25F}, {"low quality", 0.5F}}, 0),
    rated("folder/long name.png", 0.8125F, {{"quality", 0.8125F}}, 12)};

// The longest path has 20 characters, and two spaces separate the columns. The value 0.8125 lies
// exactly between two roundings to three digits and is printed as 0.812.
TEST(RatingWriter, AlignsTheTableColumns) {
  EXPECT_EQ(written(OutputFormat::TABLE, TWO_FILES),
            "path                  score  faces  tags\n"
            "a.jpg                 0.250      0  quality 0.250, low quality 0.500\n"
            "folder/long name.png  0.812     12  quality 0.812\n");
  // With faces switched off the table loses the whole column; the CSV writer keeps it and leaves
  // it empty.
  EXPECT_EQ(written(OutputFormat::TABLE, TWO_FILES, false),
            "path                  score  tags\n"
            "a.jpg                 0.250  quality 0.250, low quality 0.500\n"
            "folder/long name.png  0.812  quality 0.812\n");
}

// A stream buffer over a disk that fills after `room` bytes, as a file system gives it.
class FillingBuffer : public std::streambuf {
 public:
  explicit FillingBuffer(std::size_t room) : room(room) {}

 protected:
  // Takes as many bytes as still fit and reports a short count, which makes the stream above it go
  // bad. With room for 5, a write of 8 bytes returns 5 and leaves 0. As a failed system write
  // would, it sets errno, from which the expected reason follows.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const auto taken = std::min(static_cast<std::size_t>(count), room);
    room -= taken;
    if (taken < static_cast<std::size_t>(count)) {
      errno = ENOSPC;
    }
    // The bytes are dropped; the tests need only their number.
    static_cast<void>(text);
    return static_cast<std::streamsize>(taken);
  }
  // The buffer sets up no put area, so single characters arrive here and are charged to the same
  // room. Returning eof tells the stream that the character was not taken.
  int_type overflow(int_type character) override {
    return xsputn(reinterpret_cast<const char*>(&character), 1) == 1 ? character
                                                                     : traits_type::eof();
  }

 private:
  std::size_t room;
};

// Whatever the format, the row that the output cannot take is an error naming the output and
// the system's reason, and so is every row after it.
TEST(RatingWriter, ARowTheOutputCannotTakeIsAnErrorInEveryFormat) {
  for (const OutputFormat format :
       {OutputFormat::TABLE, OutputFormat::JSON_LINES, OutputFormat::CSV}) {
    std::ostringstream firstRow;
    // A trial run on a string measures the heading and the first row. The disk gets exactly that
    // many bytes, so the first row fits and the second fails at its first byte, whichever the
    // format.
    makeRatingWriter(format, firstRow, "the output", columnsFor(TWO_FILES))->write(TWO_FILES[0]);
    FillingBuffer disk(firstRow.str().size());
    std::ostream output(&disk);
    const auto writer = makeRatingWriter(format, output, "the output", columnsFor(TWO_FILES));
    writer->write(TWO_FILES[0]);
    // The second attempt shows that the error lasts: the writer must not take the row silently
    // once the stream has failed, and must name the same reason again.
    for (int row = 0; row < 2; ++row) {
      try {
        writer->write(TWO_FILES[1]);
        // Records the failure without leaving the test, so that the remaining formats are still
        // tried.
        ADD_FAILURE() << "format " << static_cast<int>(format) << " wrote beyond the disk";
      } catch (const OutputError& error) {
        EXPECT_STREQ(error.what(), "cannot write the output: No space left on device");
      }
    }
    // After a failed row the end of the output is an error too, so a caller that looks only at
    // finish also learns of it.
    EXPECT_THROW(writer->finish(), OutputError);
  }
  // Without room for a single byte, the heading already fails, and the error comes from making the
  // writer. JSON Lines are left out here because they have no heading.
  FillingBuffer full(0);
  std::ostream output(&full);
  EXPECT_THROW(makeRatingWriter(OutputFormat::TABLE, output, "the output", columnsFor(TWO_FILES)),
               OutputError);
  EXPECT_THROW(makeRatingWriter(OutputFormat::CSV, output, "the output", columnsFor(TWO_FILES)),
               OutputError);
}

TEST(RatingWriter, WritesEveryRowOfEveryFormatAsSoonAsItIsGiven) {
  for (const OutputFormat format :
       {OutputFormat::TABLE, OutputFormat::JSON_LINES, OutputFormat::CSV}) {
    std::ostringstream output;
    const auto writer = makeRatingWriter(format, output, "the output", columnsFor(TWO_FILES));
    writer->write(TWO_FILES[0]);
    // Looks before finish is called: a row held back in the writer would not be in the text yet.
    EXPECT_NE(output.str().find("a.jpg"), std::string::npos) << static_cast<int>(format);
    EXPECT_EQ(output.str().back(), '\n');
    const std::size_t before = output.str().size();
    writer->write(TWO_FILES[1]);
    // The search begins where the first row ended, so it can match only what the second call
    // added.
    EXPECT_NE(output.str().find("long name", before), std::string::npos);
  }
}

// The value -12.500 takes seven characters in a column of five. It pushes the rest of its row to
// the right, while the heading and the next row keep their places. Both rows end in two spaces,
// the gap before an empty list of tags.
TEST(RatingWriter, KeepsTheTableColumnsWhenAValueIsWiderThanPlanned) {
  // A network scoring beyond 0 to 1 widens its own row only.
  EXPECT_EQ(
      written(OutputFormat::TABLE, {rated("a.jpg", -12.5F, {}, 1), rated("b.jpg", 0.5F, {}, 0)}),
      "path   score  faces  tags\n"
      "a.jpg  -12.500      1  \n"
      "b.jpg  0.500      0  \n");
}

TEST(RatingWriter, ReportsEachFaceWithBoxConfidenceAndEyesInJsonLines) {
  FileRating outcome = rated("p.jpg", 0.5F, {{"quality", 0.5F}}, 0);
  // The fields are the box, the confidence, the openness of the right and left eye, and whether
  // the eyes count as closed. The second face leaves the last two unset, and its JSON must then
  // lack the keys instead of holding null.
  FaceReport measured{{0.25F, 0.125F, 0.5F, 0.375F}, 0.875F, EyeOpenness{0.0625F, 0.03125F}, true};
  FaceReport unmeasured{{0.5F, 0.5F, 0.25F, 0.25F}, 0.75F, std::nullopt, std::nullopt};
  outcome.rating->faces = std::vector<FaceReport>{measured, unmeasured};
  const auto line = nlohmann::json::parse(written(OutputFormat::JSON_LINES, {outcome}));
  ASSERT_EQ(line["faces"].size(), 2U);
  EXPECT_EQ(line["faces"][0]["box"],
            (nlohmann::json{{"x", 0.25}, {"y", 0.125}, {"width", 0.5}, {"height", 0.375}}));
  EXPECT_EQ(line["faces"][0]["confidence"].get<float>(), 0.875F);
  EXPECT_EQ(line["faces"][0]["eyes"], "closed");
  EXPECT_EQ(line["faces"][0]["eyeOpenness"]["right"].get<float>(), 0.0625F);
  EXPECT_EQ(line["faces"][0]["eyeOpenness"]["left"].get<float>(), 0.03125F);
  EXPECT_FALSE(line["faces"][1].contains("eyes"));
  EXPECT_FALSE(line["faces"][1].contains("eyeOpenness"));

  // An absent list removes the key, while an empty list is written as an empty array. Readers can
  // thus tell that no search was made from a search without a result.
  outcome.rating->faces.reset();
  EXPECT_FALSE(
      nlohmann::json::parse(written(OutputFormat::JSON_LINES, {outcome})).contains("faces"));
}

TEST(RatingWriter, WritesOneJsonObjectPerLineWithFullScores) {
  std::istringstream lines(written(OutputFormat::JSON_LINES, TWO_FILES));
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line)) {
    // Parsing line by line throws if an object is spread over several lines, so this also checks
    // the one-object-per-line rule.
    objects.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[0]["path"], "a.jpg");
  EXPECT_EQ(objects[0]["score"].get<float>(), 0.25F);
  EXPECT_EQ(objects[0]["faces"].size(), 0U);
  EXPECT_EQ(objects[0]["tags"][1]["name"], "low quality");
  EXPECT_EQ(objects[0]["tags"][1]["score"].get<float>(), 0.5F);
  EXPECT_EQ(objects[1]["score"].get<float>(), 0.8125F);
  EXPECT_EQ(objects[1]["faces"].size(), 12U);
}

// The first file has two causes and the second none, so both forms appear in one output. The
// object maps each cause's name to its strength.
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
  EXPECT_FALSE(nlohmann::json::parse(line).contains("causes"));
  // The table shows the cause tags among the other tags.
  EXPECT_NE(written(OutputFormat::TABLE, outcomes).find("quality 0.500, Blurry 0.250"),
            std::string::npos);
}

// "path" stays readable; "pathBytes", only for such names, gives back every byte.
TEST(RatingWriter, WritesAPathThatIsNotUtf8Losslessly) {
  // In the first name the byte E9 is not valid UTF-8. "path" shows U+FFFD in its place, while
  // "pathBytes" encodes it as %E9, the space as %20 and the percent sign as %25; encoding the
  // percent sign as well keeps the way back unambiguous. The second name holds the same letter as
  // proper UTF-8 and needs no second key.
  const std::string output =
      written(OutputFormat::JSON_LINES, {rated("dir/caf\xE9 %1.jpg", 0.5F, {{"quality", 0.5F}}, 0),
                                         rated("caf\xC3\xA9.jpg", 0.5F, {{"quality", 0.5F}}, 0)});
  std::istringstream lines(output);
  std::string first;
  std::string second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(nlohmann::json::parse(first)["path"], "dir/caf\xEF\xBF\xBD %1.jpg");
  EXPECT_EQ(nlohmann::json::parse(first)["pathBytes"], "dir/caf%E9%20%251.jpg");
  EXPECT_EQ(nlohmann::json::parse(second)["path"], "caf\xC3\xA9.jpg");
  EXPECT_FALSE(nlohmann::json::parse(second).contains("pathBytes"));
}

// A raw line break in the name would split the row in two. The column is sized for the escaped
// text: the name takes 24 columns, with \n counted as two and \x01 as four.
TEST(RatingWriter, EscapesControlCharactersOfAPathInTheTable) {
  EXPECT_EQ(written(OutputFormat::TABLE, {rated("a\nvyr: error: b\x01.jpg", 0.5F, {}, 0)}),
            "path                      score  faces  tags\n"
            "a\\nvyr: error: b\\x01.jpg  0.500      0  \n");
}

// Line feed and tab get their short forms, other control characters a two-digit hexadecimal one. A
// backslash already in the text is not doubled, so the result is meant for reading and cannot
// always be turned back into the original name.
TEST(RatingWriter, EscapesControlCharactersSoThatNoLineCanBeSplitOrForged) {
  EXPECT_EQ(withControlCharactersEscaped("a\nb\tc\rd\x7F\xC3\xA9 \\"),
            "a\\nb\\tc\\x0Dd\\x7F\xC3\xA9 \\");
}

// Quotes inside a field are doubled, and the line break stays as it is within the quotes, so one
// CSV row may span several lines. Tags appear by name only, joined with semicolons; the comma in
// "low, bad" is what makes that field quoted. The three empty fields at the end are the detail
// score, group and pick.
TEST(RatingWriter, QuotesCsvFieldsThatHoldSeparatorsQuotesOrLineBreaks) {
  EXPECT_EQ(written(OutputFormat::CSV, {rated("plain.jpg", 0.5F, {{"quality", 0.5F}}, 1),
                                        rated("with, comma \"and\" quote\n.jpg", 0.25F,
                                              {{"quality", 0.25F}, {"low, bad", 0.5F}}, 0)}),
            "path,score,faces,eyes closed,tags,detail score,group,pick\n"
            "plain.jpg,0.500,1,0,quality,,,\n"
            "\"with, comma \"\"and\"\" quote\n.jpg\",0.250,0,0,\"quality;low, bad\",,,\n");
}

// One rating that fills the optional CSV columns except group and pick: three faces, two of them
// with closed eyes, two causes and a detail view.
FileRating withEverything() {
  FileRating outcome = rated("a.jpg", 0.25F, {{"quality", 0.25F}, {"Blurry", 0.4F}}, 0,
                             {{"blur", 0.75F}, {"noise", 0.125F}});
  FaceReport open;
  open.eyesClosed = false;
  FaceReport closed;
  closed.eyesClosed = true;
  outcome.rating->faces = std::vector<FaceReport>{open, closed, closed};
  outcome.rating->detail = DetailRating{0.375F, 0.2F, cv::Rect2f(0, 0, 0.5F, 0.5F)};
  return outcome;
}

TEST(RatingWriter, KeepsOneCsvHeaderWhateverIsComputedAndLeavesTheRestEmpty) {
  // Builds the columns by hand, so that the switches can disagree with what the rating holds. The
  // third cause is planned as a column but is missing from the ratings, and its field must come
  // out empty.
  const auto csv = [](const FileRating& outcome, bool faces, bool eyes) {
    OutputColumns columns;
    columns.faces = faces;
    columns.eyes = eyes;
    columns.causes = {"blur", "noise", "low contrast"};
    std::ostringstream output;
    const auto writer = makeRatingWriter(OutputFormat::CSV, output, "the output", columns);
    writer->write(outcome);
    writer->finish();
    return output.str();
  };
  // Shared by the four cases below: the switches and the content of the rating may change the
  // fields of a row but not the heading.
  const std::string header =
      "path,score,faces,eyes closed,tags,blur,noise,low contrast,detail score,group,pick\n";
  EXPECT_EQ(csv(withEverything(), true, true),
            header + "a.jpg,0.250,3,2,quality;Blurry,0.750,0.125,,0.375,,\n");
  // Without faces reported, or eyes measured, their columns stay and are empty.
  EXPECT_EQ(csv(withEverything(), false, true),
            header + "a.jpg,0.250,,,quality;Blurry,0.750,0.125,,0.375,,\n");
  // The count of faces remains, and only the count of closed eyes is emptied, although the rating
  // holds that information.
  EXPECT_EQ(csv(withEverything(), true, false),
            header + "a.jpg,0.250,3,,quality;Blurry,0.750,0.125,,0.375,,\n");
  // A rating with no causes and no detail view, as one read from an older store.
  EXPECT_EQ(csv(rated("b.jpg", 0.5F, {{"quality", 0.5F}}, 0), true, true),
            header + "b.jpg,0.500,0,0,quality,,,,,,\n");
}

// The four names take 5, 6, 7 and 7 bytes, so padding by bytes would shift the later columns. Some
// literals are split because a hexadecimal escape in C++ swallows the hexadecimal digits that
// follow it, such as the letters a and e.
TEST(RatingWriter, AlignsTheTableByDisplayWidth) {
  // 5 columns each: accents are one column, CJK ideographs two, a combining accent none.
  const std::string names[] = {"abcde", "caf\xC3\xA9s",
                               "\xE6\x97\xA5\xE6\x9C\xAC"
                               "a",
                               "ee\xCC\x81"
                               "eee"};
  std::vector<FileRating> outcomes;
  for (const std::string& name : names) {
    outcomes.push_back(rated(name, 0.5F, {}, 0));
  }
  const std::string table = written(OutputFormat::TABLE, outcomes);
  std::istringstream rows(table);
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row, "path   score  faces  tags");
  for (const std::string& name : names) {
    std::getline(rows, row);
    // As each name fills the column exactly, the same two spaces must follow it in each row.
    EXPECT_EQ(row, name + "  0.500      0  ");
  }
}

// Malformed input still gets a width: a byte that belongs to no valid sequence counts as one
// column, so the first two bytes of a three-byte character count as 2.
TEST(DisplayWidth, CountsTheColumnsATerminalGivesEachCharacter) {
  const struct {
    std::string text;
    std::size_t width;
  } cases[] = {
      {"", 0},
      {"plain.jpg", 9},
      {"caf\xC3\xA9", 4},               // é, two bytes, one column
      {"\xE6\x97\xA5\xE6\x9C\xAC", 4},  // two CJK ideographs
      {"e\xCC\x81", 1},                 // e and a combining acute accent
      {"\xF0\x9F\x98\x80", 2},          // an emoji
      {"caf\xE9", 4},                   // a byte that is not UTF-8: one replacement character
      {"\xE6\x97", 2},                  // a cut sequence: each byte one column
      {"\xC0\xAF", 2},                  // an overlong form is not UTF-8
  };
  for (const auto& example : cases) {
    EXPECT_EQ(displayWidth(example.text), example.width) << example.text;
  }
}

// The names are matched as given here, and an unknown one is an exception, not a silent fall back
// to a default format.
TEST(RatingWriter, KnowsTheFormatNamesOfTheCommandLine) {
  EXPECT_EQ(outputFormatFromName("table"), OutputFormat::TABLE);
  EXPECT_EQ(outputFormatFromName("jsonl"), OutputFormat::JSON_LINES);
  EXPECT_EQ(outputFormatFromName("csv"), OutputFormat::CSV);
  EXPECT_THROW(outputFormatFromName("xml"), std::invalid_argument);
}

// JSON Lines lists the files that were not rated with their reason; the table and CSV, whose
// rows are ratings, leave them to standard error.
TEST(RatingWriter, ListsUnratedFilesWithTheirReasonInJsonLinesOnly) {
  OutputColumns columns;
  // Set by hand, as there are no ratings here from which a width could be worked out.
  columns.pathWidth = 10;
  columns.faces = false;
  for (const OutputFormat format : {OutputFormat::TABLE, OutputFormat::CSV}) {
    std::ostringstream output;
    const auto writer = makeRatingWriter(format, output, "the output", columns);
    // The heading is already in the output at this point, so the comparison is with this text and
    // not with an empty string.
    const std::string before = output.str();
    writer->writeUnrated("a.gif", "unsupported format", "is a GIF image");
    EXPECT_EQ(output.str(), before);
  }
  std::ostringstream output;
  const auto writer = makeRatingWriter(OutputFormat::JSON_LINES, output, "the output", columns);
  writer->writeUnrated("a.gif", "unsupported format", "is a GIF image");
  // An empty reason leaves out the "error" key altogether; the second comparison below is with the
  // whole object and would reject an empty string there.
  writer->writeUnrated(".thumbnails", "hidden", "");
  std::istringstream lines(output.str());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(nlohmann::json::parse(line), (nlohmann::json{{"path", "a.gif"},
                                                         {"notRated", "unsupported format"},
                                                         {"error", "is a GIF image"}}));
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(nlohmann::json::parse(line),
            (nlohmann::json{{"path", ".thumbnails"}, {"notRated", "hidden"}}));
}

// The key appears only when the rating names a part. An empty string, as after the clear below,
// means there is nothing to say, and the key is left out.
TEST(RatingWriter, SaysWhichPartOfACameraRawFileWasRated) {
  FileRating outcome = rated("a.nef", 0.5F, {}, 0);
  outcome.rating->decodedFrom = "preview";
  EXPECT_EQ(nlohmann::json::parse(written(OutputFormat::JSON_LINES, {outcome}))["decodedFrom"],
            "preview");
  outcome.rating->decodedFrom.clear();
  EXPECT_FALSE(
      nlohmann::json::parse(written(OutputFormat::JSON_LINES, {outcome})).contains("decodedFrom"));
}

}  // namespace
}  // namespace vyr::host
