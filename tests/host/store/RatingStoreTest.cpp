#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "store/RatingRecorder.hpp"
#include "store/StoreDatabase.hpp"
#include "store/StoredRatings.hpp"
#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

using test::TemporaryFolder;
using namespace std::chrono_literals;

StoredRating stored(const std::string& path, float score, std::vector<std::string> tags) {
  StoredRating rating;
  rating.path = path;
  rating.file = {1234, 1700000000123456789, "00112233445566778899aabbccddeeff"};
  rating.network = "network-1";
  rating.rating.score = score;
  for (const auto& tag : tags) {
    rating.rating.tags.push_back({tag, score});
  }
  FaceReport measured;
  measured.box = {0.25F, 0.5F, 0.125F, 0.2F};
  measured.confidence = 0.9F;
  measured.eyes = EyeOpenness{0.05F, 0.08F};
  measured.eyesClosed = true;
  FaceReport found;
  found.box = {0.6F, 0.1F, 0.1F, 0.1F};
  rating.rating.faces = std::vector<FaceReport>{measured, found};
  rating.rating.causes = {{"blur", 0.75F}, {"noise", 0.125F}};
  rating.ratedAt = "2026-12-24T03:00:00Z";
  return rating;
}

std::vector<std::string> paths(const std::vector<StoredRating>& ratings) {
  std::vector<std::string> result;
  for (const auto& rating : ratings) {
    result.push_back(rating.path.string());
  }
  return result;
}

// Runs SQL on the file with SQLite alone, as another program would.
void runSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(handle);
  sqlite3_close(handle);
}

std::int64_t pragma(const std::filesystem::path& file, const std::string& name) {
  const StoreDatabase database(file, StoreDatabase::Access::READ_ONLY);
  Statement statement(database, "PRAGMA " + name);
  statement.step();
  return statement.integer(0);
}

class RatingStore : public testing::Test {
 protected:
  std::filesystem::path file() const { return folder.get() / "ratings.db"; }

  void record(const std::vector<StoredRating>& ratings) const {
    RatingRecorder recorder(file(), 100, 10ms);
    for (const auto& rating : ratings) {
      recorder.record(rating);
    }
    recorder.close();
  }

  std::vector<StoredRating> load(const RatingFilter& filter) const {
    const StoreDatabase database(file(), StoreDatabase::Access::READ_ONLY);
    return loadStoredRatings(database, filter);
  }

  TemporaryFolder folder;
};

TEST_F(RatingStore, KeepsEveryFieldAndTheTagsInTheirOrder) {
  // File names need not be UTF-8; the stored path keeps their bytes.
  const std::string oddName = "/photos/caf\xe9 'quoted'.jpg";
  record({stored(oddName, 0.25F, {"quality", "technical", "low quality"})});

  const auto ratings = load({});
  ASSERT_EQ(ratings.size(), 1U);
  const StoredRating& rating = ratings.front();
  EXPECT_EQ(rating.path.native(), oddName);
  EXPECT_EQ(rating.file.size, 1234U);
  EXPECT_EQ(rating.file.modifiedNanoseconds, 1700000000123456789);
  EXPECT_EQ(rating.file.fingerprint, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(rating.network, "network-1");
  EXPECT_FLOAT_EQ(rating.rating.score, 0.25F);
  ASSERT_TRUE(rating.rating.faces.has_value());
  ASSERT_EQ(rating.rating.faces->size(), 2U);
  const FaceReport& measured = rating.rating.faces->at(0);
  EXPECT_EQ(measured.box, cv::Rect2f(0.25F, 0.5F, 0.125F, 0.2F));
  EXPECT_FLOAT_EQ(measured.confidence, 0.9F);
  ASSERT_TRUE(measured.eyes.has_value());
  EXPECT_FLOAT_EQ(measured.eyes->right, 0.05F);
  EXPECT_FLOAT_EQ(measured.eyes->left, 0.08F);
  EXPECT_EQ(measured.eyesClosed, true);
  const FaceReport& found = rating.rating.faces->at(1);
  EXPECT_EQ(found.box, cv::Rect2f(0.6F, 0.1F, 0.1F, 0.1F));
  EXPECT_FALSE(found.eyes.has_value());
  EXPECT_FALSE(found.eyesClosed.has_value());
  ASSERT_EQ(rating.rating.causes.size(), 2U);
  EXPECT_EQ(rating.rating.causes[1].name, "noise");
  EXPECT_FLOAT_EQ(rating.rating.causes[1].strength, 0.125F);
  EXPECT_EQ(rating.ratedAt, "2026-12-24T03:00:00Z");
  ASSERT_EQ(rating.rating.tags.size(), 3U);
  EXPECT_EQ(rating.rating.tags[0].name, "quality");
  EXPECT_EQ(rating.rating.tags[2].name, "low quality");
}

TEST_F(RatingStore, RecordingAPathAgainReplacesItsRatingTagsAndFaces) {
  record({stored("/p/a.jpg", 0.1F, {"quality", "low quality"})});
  StoredRating again = stored("/p/a.jpg", 0.9F, {"quality", "high quality"});
  again.rating.faces.reset();  // faces not reported
  record({again});
  const auto ratings = load({});
  ASSERT_EQ(ratings.size(), 1U);
  EXPECT_FALSE(ratings[0].rating.faces.has_value());
  EXPECT_FLOAT_EQ(ratings[0].rating.score, 0.9F);
  ASSERT_EQ(ratings[0].rating.tags.size(), 2U);
  EXPECT_EQ(ratings[0].rating.tags[1].name, "high quality");
}

TEST_F(RatingStore, LoadsOnlyTheRatingsThatPassTheFilter) {
  record({stored("/p/a/low.jpg", 0.1F, {"quality", "low quality"}),
          stored("/p/a/mid.jpg", 0.5F, {"quality"}),
          stored("/p/a/sub/high.jpg", 0.9F, {"quality", "high quality"}),
          stored("/p/ab/other.jpg", 0.2F, {"quality", "low quality"}),
          stored("/q/untagged.jpg", 0.6F, {})});
  const struct {
    const char* what;
    RatingFilter filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"everything",
       {},
       {"/p/a/low.jpg", "/p/a/mid.jpg", "/p/a/sub/high.jpg", "/p/ab/other.jpg", "/q/untagged.jpg"}},
      {"below", {0.5F, {}, {}, {}}, {"/p/a/low.jpg", "/p/ab/other.jpg"}},
      {"above", {{}, 0.5F, {}, {}}, {"/p/a/sub/high.jpg", "/q/untagged.jpg"}},
      {"between", {0.9F, 0.1F, {}, {}}, {"/p/a/mid.jpg", "/p/ab/other.jpg", "/q/untagged.jpg"}},
      {"tag", {{}, {}, "low quality", {}}, {"/p/a/low.jpg", "/p/ab/other.jpg"}},
      {"folder, not its namesake /p/ab",
       {{}, {}, {}, "/p/a"},
       {"/p/a/low.jpg", "/p/a/mid.jpg", "/p/a/sub/high.jpg"}},
      {"folder with a trailing slash", {{}, {}, {}, "/p/a/sub/"}, {"/p/a/sub/high.jpg"}},
      {"folder and tag", {{}, {}, "low quality", "/p/a"}, {"/p/a/low.jpg"}},
      {"a tag that reads as SQL", {{}, {}, "x' OR '1'='1", {}}, {}},
      {"a folder that reads as SQL", {{}, {}, {}, "/p' OR '1'='1"}, {}},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(paths(load(example.filter)), example.expected) << example.what;
  }
}

TEST_F(RatingStore, FindsOneImageByItsPath) {
  record({stored("/p/a.jpg", 0.1F, {"quality"}), stored("/p/b.jpg", 0.7F, {"quality"})});
  const StoreDatabase database(file(), StoreDatabase::Access::READ_ONLY);
  StoredRatingLookup lookup(database);
  ASSERT_TRUE(lookup.find("/p/b.jpg").has_value());
  EXPECT_FLOAT_EQ(lookup.find("/p/b.jpg")->rating.score, 0.7F);
  EXPECT_FALSE(lookup.find("/p/c.jpg").has_value());
  EXPECT_FLOAT_EQ(lookup.find("/p/a.jpg")->rating.score, 0.1F);
}

TEST_F(RatingStore, ANewStoreIsMarkedWithTheSchemaVersionAndWriteAheadLogging) {
  record({});
  EXPECT_EQ(pragma(file(), "user_version"), STORE_SCHEMA_VERSION);
  EXPECT_EQ(pragma(file(), "application_id"), 0x76797231);
  const StoreDatabase database(file(), StoreDatabase::Access::READ_ONLY);
  Statement mode(database, "PRAGMA journal_mode");
  mode.step();
  EXPECT_EQ(mode.text(0), "wal");
}

TEST_F(RatingStore, AnEmptyFileIsMigratedFromTheStart) {
  std::ofstream(file()).close();
  record({stored("/p/a.jpg", 0.1F, {"quality"})});
  EXPECT_EQ(load({}).size(), 1U);
}

TEST_F(RatingStore, RefusesFilesItDidNotWriteAndLeavesThemAlone) {
  const struct {
    const char* what;
    const char* sql;
    const char* message;
  } cases[] = {
      {"another application's database", "CREATE TABLE photos (name TEXT)", "another application"},
      {"a newer schema",
       "PRAGMA application_id = 1987670577; PRAGMA user_version = 2; CREATE TABLE images (x)",
       "newer program"},
  };
  for (const auto& example : cases) {
    std::filesystem::remove(file());
    runSql(file(), example.sql);
    try {
      RatingRecorder recorder(file(), 10, 10ms);
      ADD_FAILURE() << example.what << " was opened";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(example.message), std::string::npos)
          << example.what << ": " << error.what();
    }
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, "SELECT * FROM images", nullptr, nullptr, nullptr) == SQLITE_OK,
              std::string(example.what) == "a newer schema")
        << example.what;
    sqlite3_close(handle);
  }
}

TEST_F(RatingStore, AFileThatIsNotADatabaseIsAnError) {
  std::ofstream(file()) << "not a database, but long enough to have a header of its own";
  EXPECT_THROW(RatingRecorder(file(), 10, 10ms), StoreError);
  EXPECT_THROW(load({}), StoreError);
}

TEST_F(RatingStore, AMissingStoreCannotBeRead) { EXPECT_THROW(load({}), StoreError); }

TEST_F(RatingStore, ABatchIsCommittedWhenItIsFullWithoutWaitingForTheEnd) {
  RatingRecorder recorder(file(), 2, std::chrono::hours(1));
  recorder.record(stored("/p/a.jpg", 0.1F, {}));
  recorder.record(stored("/p/b.jpg", 0.2F, {}));
  std::size_t seen = 0;
  for (int attempt = 0; attempt < 200 && seen < 2; ++attempt) {
    std::this_thread::sleep_for(50ms);
    seen = load({}).size();
  }
  EXPECT_EQ(seen, 2U);
  recorder.record(stored("/p/c.jpg", 0.3F, {}));
  recorder.close();
  EXPECT_EQ(load({}).size(), 3U);
}

}  // namespace
}  // namespace vyr::host
