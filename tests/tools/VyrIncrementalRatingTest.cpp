// Drives the built `vyr` program with a results store and sidecars, as a user runs it: what is
// stored, reused, written beside the images, listed by `vyr query`, and what a run killed at any
// moment leaves behind.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/QualityNetworks.hpp"
#include "support/SampleImages.hpp"
#include "support/TemporaryFolder.hpp"
#include "tools/ExifTool.hpp"
#include "tools/ProgramUnderTest.hpp"

namespace vyr::test {
namespace {

using nlohmann::json;
using std::filesystem::path;

// The engine may run the networks at a reduced precision on some processors.
constexpr double TOLERANCE = 0.007;
// Blue 40 rates about 0.157: below the 0.3 of the shared configuration, so of low quality, but
// above the 0.1 that some tests set instead.
constexpr double LOW_SCORE = 40.0 / 255.0;

// Starts the program without a shell, its outputs going to files in `capture`.
pid_t start(const std::vector<std::string>& arguments, const path& capture) {
  // The parent returns at once with the child's process number. The caller has to wait for that
  // child and keep `capture` in place until it has ended.
  const pid_t child = fork();
  if (child == 0) {
    const int outputFile = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errorFile = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outputFile, STDOUT_FILENO);
    dup2(errorFile, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(PROGRAM)};
    for (const auto& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the arguments by this null pointer. The other pointers lead into
    // `arguments`, which outlives the call.
    argv.push_back(nullptr);
    execv(PROGRAM, argv.data());
    // Reached only when execv fails. _exit leaves the copied test process without running its exit
    // handlers or flushing its copied stdio buffers, which would repeat the parent's output.
    _exit(127);
  }
  return child;
}

// Waits for the program to end and reads both outputs before `capture` goes out of scope. A
// program ended by a signal has no exit status and is given as -1.
ProgramRun run(const std::vector<std::string>& arguments) {
  const TemporaryFolder capture;
  const pid_t child = start(arguments, capture.get());
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(capture.get() / "out"),
          fileText(capture.get() / "err")};
}

// The ratings of JSON Lines output; the lines of files not rated (the store itself, beside the
// images; a sidecar that failed) are left out.
std::vector<json> jsonLines(const std::string& text) {
  std::vector<json> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    json parsed = json::parse(line);
    if (!parsed.contains("notRated")) {
      result.push_back(std::move(parsed));
    }
  }
  return result;
}

// Reads the store with SQLite alone: path to score, after an integrity check.
std::map<std::string, double> storedScores(const path& database) {
  sqlite3* handle = nullptr;
  // Opened for writing so that SQLite can recover a journal a killed run left behind. Without
  // SQLITE_OPEN_CREATE a missing store fails the check instead of being made anew.
  EXPECT_EQ(sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::map<std::string, double> scores;
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr);
  EXPECT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(handle, "SELECT path, score FROM images", -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    // The path is read as bytes with its length, so it is compared exactly as stored, without
    // relying on a closing null.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, 0));
    scores[std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(select, 0)))] =
        sqlite3_column_double(select, 1);
  }
  sqlite3_finalize(select);
  sqlite3_close(handle);
  return scores;
}

// How many ratings the store holds; 0 while it does not exist.
std::size_t storedCount(const path& database) {
  sqlite3* handle = nullptr;
  std::size_t rows = 0;
  // This is polled while the program writes, so a store not yet made, a table not yet there and a
  // locked store all count as 0 and fail no expectation.
  if (sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT count(*) FROM images", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      rows = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  // SQLite usually hands out a handle even when opening fails, so it is closed on either path;
  // closing a null handle does nothing.
  sqlite3_close(handle);
  return rows;
}

// Gives the first column of the first row. A statement that cannot be prepared stays null,
// stepping it is no SQLITE_ROW, and the result is -1.
int count(const path& database, const std::string& sql) {
  sqlite3* handle = nullptr;
  EXPECT_EQ(sqlite3_open(database.c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
  const int result = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close(handle);
  return result;
}

// The ASSERT leaves this helper alone: the calling test goes on after a failed open, with the
// failure recorded.
void runSql(const path& database, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &handle), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(handle);
}

// The networks score the mean blue value over 255, so that a plain image of blue value b rates
// b / 255. Low quality below 0.3, high above 0.7.
class VyrIncrementalRating : public testing::Test {
 protected:
  // Runs once for the suite. The tests share these networks and this configuration and leave them
  // unchanged; one that needs other settings writes a changed copy.
  static void SetUpTestSuite() {
    setup = new TemporaryFolder();
    const path folder = setup->get();
    const auto landscape =
        writeChannelMeanNetwork(folder.string(), "landscape", 64, 48, 0, 1.0F / 255.0F);
    const auto portrait =
        writeChannelMeanNetwork(folder.string(), "portrait", 48, 64, 0, 1.0F / 255.0F);
    std::ofstream(folder / "tags.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<root xmlns=\"https://vyr.example.org/schemas/tagging/Annotations\">\n"
           "<group name=\"technical\" unassignable=\"true\"><leaf name=\"quality\" index=\"0\"/>"
           "<leaf name=\"low quality\" index=\"1\"/><leaf name=\"high quality\" index=\"2\"/>"
           "</group></root>\n";
    configuration = new json(twoNetworkConfiguration(landscape, portrait));
    // The thresholds fall at blue 76.5 and 178.5: of the values used below, 40 is of low quality,
    // 153 (0.6) lies between and 230 (about 0.902) is of high quality.
    configuration->update({{"faceDetector", "haar"},
                           {"faceCascade", CASCADE},
                           {"lowQuality", {{"threshold", 0.3}, {"tagIndex", 1}}},
                           {"highQuality", {{"threshold", 0.7}, {"tagIndex", 2}}}});
    std::ofstream(folder / "host.json") << configuration->dump(2);
  }

  static void TearDownTestSuite() {
    delete configuration;
    delete setup;
  }

  // A configuration like the first with other thresholds: ratings made under it differ.
  static std::string configurationWithLowThreshold(double threshold) {
    // Changes a copy, as the other tests read the shared configuration. The threshold is part of
    // the file name, 0.1 giving host-0.100000.json, so two thresholds do not overwrite each
    // other's file.
    json changed = *configuration;
    changed["lowQuality"]["threshold"] = threshold;
    const path file = setup->get() / ("host-" + std::to_string(threshold) + ".json");
    std::ofstream(file) << changed.dump(2);
    return file.string();
  }

  // Kept apart from rate() so that the test that kills its runs can start the program without
  // waiting for it. An empty `config` means the shared host.json.
  static std::vector<std::string> rateArguments(const std::vector<std::string>& arguments,
                                                const std::string& config = "") {
    std::vector<std::string> all = {"rate", "--config",
                                    config.empty() ? (setup->get() / "host.json").string() : config,
                                    "--format", "jsonl"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }

  ProgramRun rate(const std::vector<std::string>& arguments, const std::string& config = "") const {
    return run(rateArguments(arguments, config));
  }

  // The name may hold a folder, such as a/low.png, which is made first. Using a name again
  // overwrites the image. Both sizes used here are wider than high.
  path plainImage(const std::string& name, int blue, cv::Size size = {90, 60}) const {
    const path file = images.get() / name;
    std::filesystem::create_directories(file.parent_path());
    writeImage(file, cv::Mat(size, CV_8UC3, cv::Scalar(blue, 90, 40)));
    return file;
  }

  // The store lies in the folder that the tests rate, among the images.
  path database() const { return images.get() / "ratings.db"; }

  static TemporaryFolder* setup;
  static json* configuration;
  // GoogleTest makes a new fixture object for each test, so every test starts with its own image
  // folder and no store.
  TemporaryFolder images;
};

TemporaryFolder* VyrIncrementalRating::setup = nullptr;
json* VyrIncrementalRating::configuration = nullptr;

TEST_F(VyrIncrementalRating, StoresEveryRatingAndReusesItForAnUnchangedImage) {
  const path low = plainImage("low.png", 40);
  const path high = plainImage("high.png", 230);
  const ProgramRun first = rate({"--db", database().string(), images.string()});
  ASSERT_EQ(first.status, 0) << first.errors;
  ASSERT_EQ(storedScores(database()).size(), 2U);
  EXPECT_NEAR(storedScores(database()).at(low.string()), LOW_SCORE, TOLERANCE);

  // A score no network gives shows whether the stored rating was printed or the image rated.
  runSql(database(), "UPDATE images SET score = 0.123");
  const ProgramRun second = rate({"--db", database().string(), images.string()});
  ASSERT_EQ(second.status, 0) << second.errors;
  const auto reused = jsonLines(second.output);
  ASSERT_EQ(reused.size(), 2U);
  // Results come in name order, so high.png is first and low.png second.
  EXPECT_EQ(reused[0]["path"], high.string());
  EXPECT_NEAR(reused[0]["score"].get<double>(), 0.123, 1e-6);
  EXPECT_EQ(reused[1]["tags"][1]["name"], "low quality");  // the stored tags come along

  // --force rates again; so does a change of the file, and a change of the settings.
  const auto forced =
      jsonLines(rate({"--db", database().string(), "--force", low.string()}).output);
  EXPECT_NEAR(forced.at(0)["score"].get<double>(), LOW_SCORE, TOLERANCE);
  runSql(database(), "UPDATE images SET score = 0.123");
  // The same path now holds blue 153, which rates 0.6. Its marked score has to give way, while
  // that of high.png stays.
  plainImage("low.png", 153);
  const auto changed = jsonLines(rate({"--db", database().string(), images.string()}).output);
  EXPECT_NEAR(changed.at(0)["score"].get<double>(), 0.123, 1e-6);  // high.png unchanged
  EXPECT_NEAR(changed.at(1)["score"].get<double>(), 0.6, TOLERANCE);
  const auto resettled = jsonLines(
      rate({"--db", database().string(), images.string()}, configurationWithLowThreshold(0.1))
          .output);
  // high.png was not touched and still had the marked 0.123 in the store; a fresh 0.902 shows that
  // the other threshold made the stored rating unusable.
  EXPECT_NEAR(resettled.at(0)["score"].get<double>(), 230.0 / 255.0, TOLERANCE);
}

// Ratings made without faces searched for may differ from those made with them: a stored
// rating of one mode is reused by the same mode only. A score no network gives marks a reuse.
TEST_F(VyrIncrementalRating, ReusesAStoredRatingOnlyInTheFaceSearchItWasMadeIn) {
  const path image = plainImage("image.png", 40);
  const std::string store = database().string();
  for (const auto& [first, second, reused] :
       std::vector<std::tuple<std::vector<std::string>, std::vector<std::string>, bool>>{
           {{"--db", store}, {"--db", store, "--no-faces"}, false},
           {{"--db", store, "--no-faces"}, {"--db", store, "--no-faces"}, true},
           {{"--db", store, "--no-faces"}, {"--db", store}, false},
           {{"--db", store}, {"--db", store}, true}}) {
    std::vector<std::string> making = first;
    making.push_back(image.string());
    const ProgramRun made = rate(making);
    ASSERT_EQ(made.status, 0) << made.errors;
    runSql(database(), "UPDATE images SET score = 0.123");
    std::vector<std::string> arguments = second;
    arguments.push_back(image.string());
    const auto again = jsonLines(rate(arguments).output);
    ASSERT_EQ(again.size(), 1U) << second.back();
    EXPECT_NEAR(again[0]["score"].get<double>(), reused ? 0.123 : LOW_SCORE, TOLERANCE)
        << first.back() << " then " << second.back();
  }
}

// A rerun delivers each stored rating as its file comes up, rather than once every file is
// looked up and the rater set up: the rows of the files before the first one to rate are out
// even when the rater then cannot be set up, which still fails the run. (Groups of bursts need
// every file's rating, so the rows then wait for the run's end.)
TEST_F(VyrIncrementalRating, ARerunDeliversStoredRowsBeforeTheRaterIsSetUp) {
  const path first = plainImage("a.png", 40);
  const path second = plainImage("b.png", 230);
  ASSERT_EQ(rate({"--db", database().string(), images.string()}).status, 0);
  plainImage("c.png", 153);
  const path missingLibrary = images.get() / "no-such-library.so";
  for (const char* jobs : {"1", "3"}) {
    const ProgramRun rerun = rate({"--db", database().string(), "--no-grouping", "--library",
                                   missingLibrary.string(), "--jobs", jobs, images.string()});
    EXPECT_EQ(rerun.status, 2) << jobs << " jobs";
    EXPECT_NE(rerun.errors.find(missingLibrary.string()), std::string::npos) << rerun.errors;
    const auto rows = jsonLines(rerun.output);
    ASSERT_EQ(rows.size(), 2U) << jobs << " jobs:\n" << rerun.output;
    EXPECT_EQ(rows[0]["path"], first.string());
    EXPECT_EQ(rows[1]["path"], second.string());
  }
  // Unchanged files alone need no rater at all.
  std::filesystem::remove(images.get() / "c.png");
  const ProgramRun unchanged =
      rate({"--db", database().string(), "--library", missingLibrary.string(), images.string()});
  EXPECT_EQ(unchanged.status, 0) << unchanged.errors;
  EXPECT_EQ(jsonLines(unchanged.output).size(), 2U);
}

// An edit that keeps the file's size and time goes unseen, unless the content is checked.
TEST_F(VyrIncrementalRating, WithContentCheckedNoticesAnEditThatKeptSizeAndTime) {
  // Stored without compression, a picture of any colour takes the same bytes.
  const path image = images.get() / "photo.png";
  const auto write = [&image](int blue) {
    ASSERT_TRUE(cv::imwrite(image.string(), cv::Mat(60, 90, CV_8UC3, cv::Scalar(blue, 90, 40)),
                            {cv::IMWRITE_PNG_COMPRESSION, 0}));
  };
  write(40);
  ASSERT_EQ(rate({"--db", database().string(), image.string()}).status, 0);
  const auto size = std::filesystem::file_size(image);
  const auto modified = std::filesystem::last_write_time(image);
  write(230);
  ASSERT_EQ(std::filesystem::file_size(image), size) << "the edit must keep the size";
  std::filesystem::last_write_time(image, modified);

  const ProgramRun unchecked = rate({"--db", database().string(), image.string()});
  ASSERT_EQ(unchecked.status, 0) << unchecked.errors;
  EXPECT_NEAR(jsonLines(unchecked.output).at(0)["score"].get<double>(), LOW_SCORE, TOLERANCE);
  const ProgramRun checked = rate({"--db", database().string(), "--check-content", image.string()});
  ASSERT_EQ(checked.status, 0) << checked.errors;
  EXPECT_NEAR(jsonLines(checked.output).at(0)["score"].get<double>(), 230.0 / 255.0, TOLERANCE);
  EXPECT_NEAR(storedScores(database()).at(image.string()), 230.0 / 255.0, TOLERANCE);

  // Content and store agree again: the stored rating is reused.
  runSql(database(), "UPDATE images SET score = 0.123");
  const ProgramRun again = rate({"--db", database().string(), "--check-content", image.string()});
  EXPECT_NEAR(jsonLines(again.output).at(0)["score"].get<double>(), 0.123, 1e-6);
}

TEST_F(VyrIncrementalRating, WritesSidecarsThatExifToolReads) {
  const path image = plainImage("photo.png", 40);
  const ProgramRun result = rate({"--xmp", image.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const json read = readXmp(images.get() / "photo.png.xmp");
  // The rated node, "quality", is on every image: its score is kept, it is no keyword.
  EXPECT_EQ(read["XMP-lr:HierarchicalSubject"], json::array({"technical|low quality"}));
  EXPECT_EQ(read["XMP-digiKam:TagsList"], json::array({"technical/low quality"}));
  EXPECT_EQ(read["XMP-dc:Subject"], json::array({"low quality"}));
  EXPECT_EQ(read["XMP-xmp:Rating"], 1);
  EXPECT_NEAR(read["XMP-vyr:Score"].get<double>(), LOW_SCORE, TOLERANCE);

  ASSERT_EQ(rate({"--xmp", "--xmp-naming", "replaced", image.string()}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(images.get() / "photo.xmp"));
}

TEST_F(VyrIncrementalRating, MergesIntoAnotherApplicationsSidecarAndRerateReplacesItsKeywords) {
  const path image = plainImage("photo.png", 40);
  const path sidecar = images.get() / "photo.png.xmp";
  writeOtherApplicationsSidecar(sidecar);
  const json before = readXmp(sidecar);
  ASSERT_EQ(rate({"--xmp", "--db", database().string(), image.string()}).status, 0);
  json read = readXmp(sidecar);
  EXPECT_EQ(read["XMP-dc:Subject"], json({"holiday", "low quality"}));
  EXPECT_EQ(read["XMP-xmp:Rating"], 4);  // the user's
  EXPECT_EQ(read["XMP-dc:Title"], before["XMP-dc:Title"]);
  EXPECT_EQ(read["XMP-mwg-rs:RegionInfo"], before["XMP-mwg-rs:RegionInfo"]);

  // Under a lower low threshold the image is no longer of low quality.
  ASSERT_EQ(rate({"--xmp", "--db", database().string(), image.string()},
                 configurationWithLowThreshold(0.1))
                .status,
            0);
  read = readXmp(sidecar);
  EXPECT_EQ(read["XMP-dc:Subject"], json::array({"holiday"}));
  EXPECT_EQ(read["XMP-lr:HierarchicalSubject"], json::array({"Places|Paris"}));
  EXPECT_EQ(read["XMP-digiKam:TagsList"], json::array({"Places/Paris"}));
  EXPECT_EQ(read["XMP-mwg-rs:RegionInfo"], before["XMP-mwg-rs:RegionInfo"]);

  ASSERT_EQ(rate({"--xmp", "--replace-star-rating", image.string()}).status, 0);
  EXPECT_EQ(readXmp(sidecar)["XMP-xmp:Rating"], 1);
}

TEST_F(VyrIncrementalRating, GivesStarsByRankOrByBandsSetOnTheCommandLineAndKeepsTheUsers) {
  const std::vector<int> blues = {40, 90, 150, 230};  // scores 0.16, 0.35, 0.59, 0.90
  std::vector<std::string> files;
  for (const int blue : blues) {
    files.push_back(plainImage("photo-" + std::to_string(blue) + ".png", blue).string());
  }
  const auto starsOf = [this](const std::vector<std::string>& arguments) {
    const ProgramRun result = rate(arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    std::vector<int> stars;
    for (const int blue : {40, 90, 150, 230}) {
      stars.push_back(
          readXmp(images.get() / ("photo-" + std::to_string(blue) + ".png.xmp"))["XMP-xmp:Rating"]);
    }
    return stars;
  };
  std::vector<std::string> arguments = {"--xmp", "--stars", "rank"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  EXPECT_EQ(starsOf(arguments), (std::vector<int>{2, 3, 4, 5}));

  arguments = {"--xmp", "--star-bands", "0.1,0.2,0.3,0.95", "--reject-below", "0.1"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  EXPECT_EQ(starsOf(arguments), (std::vector<int>{2, 4, 4, 4}));

  runExifTool({"-q", "-overwrite_original", "-XMP-xmp:Rating=1",
               (images.get() / "photo-230.png.xmp").string()});
  arguments = {"--xmp", "--stars", "rank"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  EXPECT_EQ(starsOf(arguments), (std::vector<int>{2, 3, 4, 1}));
}

TEST_F(VyrIncrementalRating, MarksTheBurstsPickWithTheLabelAndRefusesBandsThatDoNotRise) {
  // Plain images look alike and carry no capture time: one group, whose pick is the best.
  const path low = plainImage("low.png", 90);
  const path best = plainImage("best.png", 230);
  const ProgramRun result =
      rate({"--xmp", "--xmp-pick-label", "Green", low.string(), best.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(readXmp(images.get() / "best.png.xmp")["XMP-xmp:Label"], "Green");
  EXPECT_FALSE(readXmp(images.get() / "low.png.xmp").contains("XMP-xmp:Label"));

  const ProgramRun refused = rate({"--xmp", "--star-bands", "0.5,0.4,0.6,0.8", low.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("--star-bands must rise strictly between 0 and 1"),
            std::string::npos)
      << refused.errors;
}

TEST_F(VyrIncrementalRating, ASidecarHeldForTheRunsMarksThatCannotBeWrittenIsAnErrorForItsImage) {
  const path blocked = plainImage("blocked.png", 40);
  const path fine = plainImage("fine.png", 230);
  std::filesystem::create_directory(images.get() / "blocked.png.xmp");
  const ProgramRun result = rate({"--xmp", "--stars", "rank", blocked.string(), fine.string()});
  EXPECT_EQ(result.status, 1);
  const auto rated = jsonLines(result.output);
  ASSERT_EQ(rated.size(), 1U);
  EXPECT_EQ(rated[0]["path"], fine.string());
  EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  EXPECT_EQ(result.errors.rfind("vyr: error: " + blocked.string() + ": the sidecar " +
                                    (images.get() / "blocked.png.xmp").string() + ": ",
                                0),
            0U)
      << result.errors;
  EXPECT_EQ(readXmp(images.get() / "fine.png.xmp")["XMP-xmp:Rating"], 5);
}

TEST_F(VyrIncrementalRating, WritesAMissingSidecarOfAnUnchangedImageWithoutRatingItAgain) {
  const path image = plainImage("photo.png", 230);
  ASSERT_EQ(rate({"--db", database().string(), image.string()}).status, 0);
  runSql(database(), "UPDATE images SET score = 0.123");
  ASSERT_EQ(rate({"--db", database().string(), "--xmp", image.string()}).status, 0);
  // Compared exactly: the marked score can only have come from the store, as no network gives it.
  EXPECT_EQ(readXmp(images.get() / "photo.png.xmp")["XMP-vyr:Score"], 0.123);
}

TEST_F(VyrIncrementalRating, ASidecarThatCannotBeWrittenIsAnErrorForItsImageOnly) {
  const path blocked = plainImage("blocked.png", 40);
  const path fine = plainImage("fine.png", 230);
  const path unparsable = plainImage("unparsable.png", 153);
  // A folder stands where the first sidecar would go, and the second sidecar breaks off after its
  // opening tag, so there is nothing to merge into.
  std::filesystem::create_directory(images.get() / "blocked.png.xmp");
  std::ofstream(images.get() / "unparsable.png.xmp") << "<x:xmpmeta>";
  const ProgramRun result = rate(
      {"--xmp", "--db", database().string(), blocked.string(), fine.string(), unparsable.string()});
  // Status 1 means that some images failed while the run went on; the missing store of a query
  // below gives 2.
  EXPECT_EQ(result.status, 1);
  const auto rated = jsonLines(result.output);
  ASSERT_EQ(rated.size(), 1U);
  EXPECT_EQ(rated[0]["path"], fine.string());
  EXPECT_NE(result.errors.find("vyr: error: " + blocked.string() + ": the sidecar "),
            std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("vyr: error: " + unparsable.string() + ": the sidecar "),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(fileText(images.get() / "unparsable.png.xmp"), "<x:xmpmeta>");
  EXPECT_EQ(storedScores(database()).size(), 3U);  // the ratings themselves are kept
}

// Photographs that differ only in their extension would share one sidecar with the extension
// replaced: each is reported, and no sidecar is written by guess, in this run or the next.
TEST_F(VyrIncrementalRating, PhotographsThatWouldShareASidecarAreReportedAndNoneIsWritten) {
  const path lower = plainImage("a.png", 40);
  const path upper = plainImage("a.PNG", 230);
  const path other = plainImage("a.tif", 153);
  const path alone = plainImage("b.png", 153);
  for (int run = 0; run < 2; ++run) {
    const ProgramRun result =
        rate({"--xmp", "--xmp-naming", "replaced", "--db", database().string(), images.string()});
    EXPECT_EQ(result.status, 1);
    const auto rated = jsonLines(result.output);
    ASSERT_EQ(rated.size(), 1U) << result.output;
    EXPECT_EQ(rated[0]["path"], alone.string());
    const std::string shared = (images.get() / "a.xmp").string();
    for (const path& image : {lower, upper, other}) {
      EXPECT_NE(result.errors.find("vyr: error: " + image.string() + ": the sidecar " + shared +
                                   " would also be the sidecar of "),
                std::string::npos)
          << result.errors;
    }
    EXPECT_FALSE(std::filesystem::exists(shared));
    EXPECT_TRUE(std::filesystem::exists(images.get() / "b.xmp"));
  }
  // Named after the whole file name, they have sidecars of their own.
  const ProgramRun appended = rate({"--xmp", images.string()});
  EXPECT_EQ(appended.status, 0) << appended.errors;
  EXPECT_TRUE(std::filesystem::exists(images.get() / "a.PNG.xmp"));
}

// A run killed while it wrote a sidecar leaves its temporary file; the next run removes it.
TEST_F(VyrIncrementalRating, RemovesTheTemporaryFilesOfAKilledRun) {
  const path image = plainImage("photo.png", 40);
  const pid_t ended = fork();
  if (ended == 0) {
    _exit(0);
  }
  waitpid(ended, nullptr, 0);
  const path leftover = images.get() / (".photo.png.xmp.vyr-" + std::to_string(ended) + "-0-12345");
  std::ofstream(leftover).close();
  ASSERT_EQ(rate({"--xmp", image.string()}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(images.get() / "photo.png.xmp"));
}

// A store of the first version is migrated by the first run that writes it; its ratings lack
// the detail rating, so each is made again when its photograph is next seen.
TEST_F(VyrIncrementalRating, RatesAgainWhatAFirstVersionStoreHolds) {
  const path image = plainImage("photo.png", 40);
  ASSERT_EQ(rate({"--db", database().string(), image.string()}).status, 0);
  // Back to what the first version held: its columns and version, with a score no network gives.
  runSql(database(),
         "ALTER TABLE images DROP COLUMN record_version; ALTER TABLE images DROP COLUMN "
         "detail_score; ALTER TABLE images DROP COLUMN whole_image_score; ALTER TABLE images DROP "
         "COLUMN detail_x; ALTER TABLE images DROP COLUMN detail_y; ALTER TABLE images DROP COLUMN "
         "detail_width; ALTER TABLE images DROP COLUMN detail_height; ALTER TABLE images DROP "
         "COLUMN detail_view; ALTER TABLE images DROP COLUMN look_hash; ALTER TABLE images DROP "
         "COLUMN look_sharpness; ALTER TABLE images DROP COLUMN capture_time; UPDATE images SET "
         "score = "
         "0.123; PRAGMA user_version = 1");
  const ProgramRun result = rate({"--db", database().string(), image.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_NEAR(jsonLines(result.output).at(0)["score"].get<double>(), LOW_SCORE, TOLERANCE);
  EXPECT_TRUE(std::filesystem::exists(database().string() + ".schema-1-backup"));
  EXPECT_NEAR(storedScores(database()).at(image.string()), LOW_SCORE, TOLERANCE);
}

// A shoot of two scenes: a burst of scene A, a frame of scene B taken within it, scene A again an
// hour later, and a frame without a capture time. The blue offset sets each frame's score.
class VyrRerunGrouping : public VyrIncrementalRating {
 protected:
  struct Frame {
    std::string name;
    int scene;
    int blue;
    std::string takenAt;  // EXIF date and time, empty for none
  };

  std::vector<path> writeShoot() const {
    const std::vector<Frame> frames = {{"a1.jpg", 1, 40, "2026:05:01 10:00:00"},
                                       {"a2.jpg", 1, 90, "2026:05:01 10:00:01"},
                                       {"a3.jpg", 1, 60, "2026:05:01 10:00:02"},
                                       {"b1.jpg", 2, 50, "2026:05:01 10:00:01"},
                                       {"late.jpg", 1, 30, "2026:05:01 11:00:00"},
                                       {"untimed.jpg", 2, 70, ""}};
    std::vector<path> files;
    for (const Frame& frame : frames) {
      // Coarse random blocks: frames of one scene share their structure, scenes differ.
      cv::Mat blocks(6, 9, CV_8UC1);
      cv::RNG(static_cast<std::uint64_t>(frame.scene)).fill(blocks, cv::RNG::UNIFORM, 0, 200);
      cv::Mat grey;
      cv::resize(blocks, grey, cv::Size(90, 60), 0, 0, cv::INTER_NEAREST);
      cv::Mat image;
      cv::merge(std::vector<cv::Mat>{grey + frame.blue, grey, grey}, image);
      const path file = images.get() / frame.name;
      writeImage(file, image);
      if (!frame.takenAt.empty()) {
        runExifTool({"-q", "-overwrite_original", "-EXIF:DateTimeOriginal=" + frame.takenAt,
                     file.string()});
      }
      files.push_back(file);
    }
    return files;
  }

  // Each file's group and whether it is its group's pick.
  static std::map<std::string, std::pair<std::string, bool>> groupsOf(const ProgramRun& run) {
    EXPECT_EQ(run.status, 0) << run.errors;
    std::map<std::string, std::pair<std::string, bool>> groups;
    for (const json& row : jsonLines(run.output)) {
      groups[path(row["path"].get<std::string>()).filename().string()] = {
          row["group"].get<std::string>(), row["pick"].get<bool>()};
    }
    return groups;
  }

  // Replaces every file's bytes with as many zeros and gives it back its time: the store sees
  // it unchanged, and nothing could be decoded or read from it.
  static void spoil(const std::vector<path>& files) {
    for (const path& file : files) {
      const auto time = std::filesystem::last_write_time(file);
      const auto size = std::filesystem::file_size(file);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
      std::filesystem::last_write_time(file, time);
    }
  }

  int rowsWithALook() const {
    return count(database(), "SELECT count(*) FROM images WHERE look_hash IS NOT NULL");
  }
};

TEST_F(VyrRerunGrouping, ARerunGroupsUnchangedFilesAsTheFirstRunWithoutReadingThem) {
  const std::vector<path> files = writeShoot();
  const auto first = groupsOf(rate({"--db", database().string(), images.string()}));
  ASSERT_EQ(first.size(), files.size());
  // The fixture shows what the looks and times decide: the burst is one group, its pick the
  // best frame; the other scene and the frame an hour later are groups of their own.
  EXPECT_EQ(first.at("a1.jpg").first, first.at("a2.jpg").first);
  EXPECT_EQ(first.at("a1.jpg").first, first.at("a3.jpg").first);
  EXPECT_TRUE(first.at("a2.jpg").second);
  EXPECT_NE(first.at("b1.jpg").first, first.at("a1.jpg").first);
  EXPECT_NE(first.at("late.jpg").first, first.at("a1.jpg").first);
  EXPECT_EQ(rowsWithALook(), static_cast<int>(files.size()));

  spoil(files);
  for (const char* jobs : {"1", "3"}) {
    EXPECT_EQ(groupsOf(rate({"--db", database().string(), "--jobs", jobs, images.string()})),
              first)
        << jobs << " jobs";
  }
}

// A store of version 3 keeps no looks: its rows are reused, not rated again, each file is read
// once for its look, and the looks are then kept.
TEST_F(VyrRerunGrouping, AVersionThreeStoreMigratesAndItsRowsGetTheirLooksOnce) {
  const std::vector<path> files = writeShoot();
  const auto first = groupsOf(rate({"--db", database().string(), images.string()}));
  runSql(database(),
         "ALTER TABLE images DROP COLUMN look_hash; ALTER TABLE images DROP COLUMN "
         "look_sharpness; ALTER TABLE images DROP COLUMN capture_time; UPDATE images SET "
         "rated_at = 'then', record_version = 3; PRAGMA user_version = 3");
  EXPECT_EQ(groupsOf(rate({"--db", database().string(), images.string()})), first);
  EXPECT_TRUE(std::filesystem::exists(database().string() + ".schema-3-backup"));
  EXPECT_EQ(count(database(), "SELECT count(*) FROM images WHERE rated_at = 'then'"),
            static_cast<int>(files.size()));
  EXPECT_EQ(rowsWithALook(), static_cast<int>(files.size()));

  // A row whose look is gone (rated without grouping) gets it back the same way.
  runSql(database(), "UPDATE images SET look_hash = NULL WHERE path LIKE '%a2.jpg'");
  EXPECT_EQ(groupsOf(rate({"--db", database().string(), images.string()})), first);
  EXPECT_EQ(rowsWithALook(), static_cast<int>(files.size()));

  spoil(files);
  EXPECT_EQ(groupsOf(rate({"--db", database().string(), images.string()})), first);
}

// A file rated again replaces its row's look with its new one, never keeps the old file's.
TEST_F(VyrRerunGrouping, ARatingWithoutGroupingLeavesNoLookOfTheFileBefore) {
  const std::vector<path> files = writeShoot();
  ASSERT_EQ(rate({"--db", database().string(), images.string()}).status, 0);
  ASSERT_EQ(rate({"--db", database().string(), "--force", "--no-grouping", images.string()}).status,
            0);
  EXPECT_EQ(rowsWithALook(), 0);
}

TEST_F(VyrIncrementalRating, QueryListsTheStoredRatingsThatPassTheFilters) {
  plainImage("a/low.png", 40);
  plainImage("a/high.png", 230);
  plainImage("b/middle.png", 153);
  ASSERT_EQ(rate({"--db", database().string(), images.string()}).status, 0);
  const struct {
    std::vector<std::string> filters;
    std::vector<std::string> names;
  } cases[] = {
      {{}, {"a/high.png", "a/low.png", "b/middle.png"}},
      {{"--below", "0.5"}, {"a/low.png"}},
      {{"--above", "0.5"}, {"a/high.png", "b/middle.png"}},
      {{"--tag", "high quality"}, {"a/high.png"}},
      {{"--under", (images.get() / "b").string()}, {"b/middle.png"}},
      {{"--under", (images.get() / "a").string(), "--above", "0.5"}, {"a/high.png"}},
  };
  for (const auto& example : cases) {
    // The configuration's tag definitions, which name "high quality".
    std::vector<std::string> arguments = {
        "query",    "--db", database().string(), "--config", (setup->get() / "host.json").string(),
        "--format", "jsonl"};
    arguments.insert(arguments.end(), example.filters.begin(), example.filters.end());
    const ProgramRun result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.errors;
    std::vector<std::string> names;
    for (const auto& line : jsonLines(result.output)) {
      names.push_back(path(line["path"].get<std::string>()).lexically_relative(images.get()));
    }
    EXPECT_EQ(names, example.names) << testing::PrintToString(example.filters);
  }
  const ProgramRun table = run({"query", "--db", database().string()});
  EXPECT_EQ(table.output.substr(0, 4), "path");
}

// A tag the definitions lack would match nothing: the query is refused with the names meant.
TEST_F(VyrIncrementalRating, QueryRefusesATagThatIsNotDefinedAndNamesTheNearest) {
  plainImage("a/high.png", 230);
  ASSERT_EQ(rate({"--db", database().string(), images.string()}).status, 0);
  const struct {
    std::string tag;
    std::string hint;
  } cases[] = {
      {"High Quality", "; did you mean \"high quality\"?"},
      // Nearest first.
      {"hihg quality", "; did you mean \"high quality\" or \"low quality\"?"},
      {"sharpness", ""},
  };
  for (const auto& example : cases) {
    const ProgramRun result = run({"query", "--db", database().string(), "--config",
                                   (setup->get() / "host.json").string(), "--tag", example.tag});
    EXPECT_EQ(result.status, 2) << example.tag;
    EXPECT_EQ(result.output, "") << example.tag;
    EXPECT_EQ(result.errors, "vyr: error: --tag \"" + example.tag + "\" is not a tag of " +
                                 (setup->get() / "tags.xml").string() + example.hint + "\n");
  }
}

TEST_F(VyrIncrementalRating, QueryOfAStoreThatDoesNotExistIsAnError) {
  const ProgramRun result = run({"query", "--db", database().string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find("does not exist"), std::string::npos) << result.errors;
  // Asking must not leave an empty store behind.
  EXPECT_FALSE(std::filesystem::exists(database()));
}

// Runs killed at random moments after they have committed something new, then one to the end:
// every run leaves a store that opens and passes SQLite's check, keeps every rating committed
// before, holds no rating under another file's path, and the next run goes on from there.
TEST_F(VyrIncrementalRating, ARunKilledAtAnyMomentLeavesASoundStoreAndTheNextGoesOn) {
  constexpr int IMAGES = 900;
  std::map<std::string, double> expected;
  for (int index = 0; index < IMAGES; ++index) {
    // Neighbouring scores lie further apart than the tolerance, so that a rating stored under
    // another image's path shows.
    const int blue = 20 + 4 * (index % 50);
    char name[32];
    std::snprintf(name, sizeof name, "img-%04d.png", index);
    expected[plainImage(name, blue, {480, 320}).string()] = blue / 255.0;
  }
  std::mt19937 random(21);
  std::map<std::string, double> before;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const TemporaryFolder capture;
    const pid_t child =
        start(rateArguments({"--db", database().string(), "--jobs", "1", images.string()}),
              capture.get());
    // Waiting for a commit rather than for a fixed time makes every kill fall midway, on a
    // fast machine as on a slow one; a run that hangs is ended by the test's own time-out.
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           storedCount(database()) <= before.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }

    const std::map<std::string, double> stored = storedScores(database());
    for (const auto& [file, score] : before) {
      EXPECT_EQ(stored.count(file), 1U) << file << " was lost after attempt " << attempt;
    }
    for (const auto& [file, score] : stored) {
      ASSERT_EQ(expected.count(file), 1U) << file;
      EXPECT_NEAR(score, expected.at(file), TOLERANCE) << file;
    }
    before = stored;
  }
  EXPECT_GT(before.size(), 0U) << "no run got as far as a commit";
  // Marked, so that the last run shows which ratings it reused rather than made again.
  runSql(database(), "UPDATE images SET rated_at = 'before the last run'");
  const ProgramRun last = run(rateArguments({"--db", database().string(), images.string()}));
  ASSERT_EQ(last.status, 0) << last.errors;
  const std::map<std::string, double> final = storedScores(database());
  ASSERT_EQ(final.size(), expected.size());
  for (const auto& [file, score] : final) {
    EXPECT_NEAR(score, expected.at(file), TOLERANCE) << file;
  }
  EXPECT_EQ(count(database(), "SELECT count(*) FROM images WHERE rated_at = 'before the last run'"),
            static_cast<int>(before.size()));
}

// Runs with a store and sidecars killed at moments chosen by a seed, each after it has made
// some progress: after every kill the store passes SQLite's check and holds every photograph
// either whole (its row, with every tag the rating gave) or not at all, every sidecar there is
// reads with ExifTool and holds its photograph's score, and the run after the last kill
// completes the store and the sidecars and removes the killed runs' temporary files. The test
// command runs a few kills; tests/crash/run_crash_test.sh RUNS SEED runs many
// (VYR_CRASH_RUNS, VYR_CRASH_SEED).
TEST_F(VyrIncrementalRating, RunsKilledWhileWritingTheStoreAndSidecarsLeaveNothingHalfWritten) {
  const char* runsSetting = std::getenv("VYR_CRASH_RUNS");
  const char* seedSetting = std::getenv("VYR_CRASH_SEED");
  const int runs = runsSetting != nullptr ? std::atoi(runsSetting) : 3;
  std::mt19937 random(seedSetting != nullptr ? static_cast<unsigned>(std::atoi(seedSetting)) : 7);
  constexpr int IMAGES = 240;
  std::map<std::string, double> expected;
  for (int index = 0; index < IMAGES; ++index) {
    const int blue = 20 + 4 * (index % 50);
    char name[32];
    std::snprintf(name, sizeof name, "img-%04d.png", index);
    expected[plainImage(name, blue, {480, 320}).string()] = blue / 255.0;
  }
  const auto sidecarScores = [this] {
    std::map<std::string, double> scores;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(images.get())) {
      any = any || entry.path().extension() == ".xmp";
    }
    if (!any) {
      return scores;
    }
    for (const auto& read : json::parse(
             runExifTool({"-j", "-q", "-XMP-vyr:Score", "-ext", "xmp", images.get().string()}))) {
      const std::string sidecar = read.at("SourceFile").get<std::string>();
      scores[sidecar.substr(0, sidecar.size() - 4)] =
          read.contains("Score") ? read["Score"].get<double>() : -1.0;
    }
    return scores;
  };
  const std::vector<std::string> arguments =
      rateArguments({"--db", database().string(), "--xmp", "--jobs", "4", images.string()});
  for (int run = 0; run < runs; ++run) {
    const TemporaryFolder capture;
    const std::size_t storedBefore = storedCount(database());
    const pid_t child = start(arguments, capture.get());
    // A run that hangs is ended by the test's own time-out.
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           storedCount(database()) <= storedBefore) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    for (const auto& [file, score] : storedScores(database())) {
      ASSERT_EQ(expected.count(file), 1U) << file;
      EXPECT_NEAR(score, expected.at(file), TOLERANCE) << file << " after run " << run;
    }
    // Every stored rating has its tags: the score's own and its band's or none.
    EXPECT_EQ(count(database(),
                    "SELECT count(*) FROM images WHERE NOT EXISTS (SELECT 1 FROM tags WHERE "
                    "tags.image_id = images.id)"),
              0)
        << "after run " << run;
    for (const auto& [image, score] : sidecarScores()) {
      ASSERT_EQ(expected.count(image), 1U) << image;
      EXPECT_NEAR(score, expected.at(image), TOLERANCE) << image << " after run " << run;
    }
  }
  const ProgramRun last = run(arguments);
  ASSERT_EQ(last.status, 0) << last.errors;
  EXPECT_EQ(storedScores(database()).size(), expected.size());
  const std::map<std::string, double> sidecars = sidecarScores();
  EXPECT_EQ(sidecars.size(), expected.size());
  for (const auto& entry : std::filesystem::directory_iterator(images.get())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.find(".vyr-") == std::string::npos) << name << " was left behind";
  }
}

}  // namespace
}  // namespace vyr::test
