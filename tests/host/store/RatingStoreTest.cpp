/*
 * Checks the ratings store from end to end: ratings go in through a RatingRecorder, and come back
 * through a separate read-only StoreDatabase. The fixture gives each test a fresh folder, and its
 * record() and load() open and close their own connections, so what a test reads has been
 * committed to the file. Other tests prepare the file with plain SQLite first, to cover migration,
 * refusal of foreign files and failing writes. The last one keeps a recorder open while it reads,
 * to see a batch arrive before close().
 */
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "output/RatingRecord.hpp"
#include "store/RatingRecorder.hpp"
#include "store/StoreDatabase.hpp"
#include "store/StoredRatings.hpp"
#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

using test::TemporaryFolder;
using namespace std::chrono_literals;

// Builds a rating with its optional parts filled, except the look, so that tests can take parts
// away. The score is also given to each tag, and the two faces differ on purpose: one with eye
// data, one without.
StoredRating stored(const std::string& path, float score, std::vector<std::string> tags) {
  StoredRating rating;
  rating.path = path;
  // The modification time is odd and above 2^53, so a trip through a double would change it and
  // show up in the comparison.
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
  // Two windows, the subject's (on the first face) first, each with its causes; the causes over
  // them are the weaker window's.
  rating.rating.detail =
      DetailRating{0.3F,
                   0.7F,
                   {0.125F, 0.25F, 0.1F, 0.3F},
                   {{{0.125F, 0.25F, 0.1F, 0.3F}, 0.3F, {{"blur", 0.2F}, {"noise", 0.6F}}},
                    {{0.5F, 0.5F, 0.1F, 0.3F}, 0.1F, {{"blur", 0.9F}, {"noise", 0.1F}}}},
                   {{"blur", 0.2F}, {"noise", 0.1F}}};
  rating.rating.subject = measured.box;
  rating.ratedAt = "2026-12-24T03:00:00Z";
  return rating;
}

// Keeps the order of the ratings, so a comparison with a list of paths also checks the order in
// which they were loaded.
std::vector<std::string> paths(const std::vector<StoredRating>& ratings) {
  std::vector<std::string> result;
  for (const auto& rating : ratings) {
    result.push_back(rating.path.string());
  }
  return result;
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Runs SQL on the file with SQLite alone, as another program would.
void runSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* handle = nullptr;
  // A failed ASSERT returns from this helper only, and the calling test runs on. The statement
  // below uses EXPECT so that the handle is still closed when the SQL fails.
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

// Nothing exists at file() until a test records, runs SQL or writes there, so each test decides
// what the recorder finds when it opens the store.
class RatingStore : public testing::Test {
 protected:
  std::filesystem::path file() const { return folder.get() / "ratings.db"; }

  // Opens a new recorder for each call, so a second call in a test also covers reopening an
  // existing store. An empty list still creates or migrates the store, as the opening alone does
  // that. The explicit close() lets a failed commit throw into the test.
  void record(const std::vector<StoredRating>& ratings) const {
    RatingRecorder recorder(file(), 100, 10ms);
    for (const auto& rating : ratings) {
      recorder.record(rating);
    }
    recorder.close();
  }

  // The connection is new for each call and sees only committed rows. An empty filter loads every
  // rating.
  std::vector<StoredRating> load(const RatingFilter& filter) const {
    const StoreDatabase database(file(), StoreDatabase::Access::READ_ONLY);
    return loadStoredRatings(database, filter);
  }

  TemporaryFolder folder;
};

TEST_F(RatingStore, KeepsEveryFieldAndTheTagsInTheirOrder) {
  // File names need not be UTF-8; the stored path keeps their bytes.
  const std::string oddName = "/photos/caf\xe9 'quoted'.jpg";
  // The tags are not in alphabetical order, so sorting them by name would put "low quality" first
  // and fail the checks below. The quotes in the path would end an SQL string literal if the path
  // were pasted into a statement.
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
  // Rectangles are compared exactly. That holds because a float widened to SQLite's 8-byte REAL
  // and narrowed again gives the same float.
  EXPECT_EQ(measured.box, cv::Rect2f(0.25F, 0.5F, 0.125F, 0.2F));
  EXPECT_FLOAT_EQ(measured.confidence, 0.9F);
  ASSERT_TRUE(measured.eyes.has_value());
  EXPECT_FLOAT_EQ(measured.eyes->right, 0.05F);
  EXPECT_FLOAT_EQ(measured.eyes->left, 0.08F);
  EXPECT_EQ(measured.eyesClosed, true);
  const FaceReport& found = rating.rating.faces->at(1);
  EXPECT_EQ(found.box, cv::Rect2f(0.6F, 0.1F, 0.1F, 0.1F));
  // Eye data that was absent must come back as absent, not as an openness of 0 or as eyes that are
  // open.
  EXPECT_FALSE(found.eyes.has_value());
  EXPECT_FALSE(found.eyesClosed.has_value());
  ASSERT_EQ(rating.rating.causes.size(), 2U);
  EXPECT_EQ(rating.rating.causes[1].name, "noise");
  EXPECT_FLOAT_EQ(rating.rating.causes[1].strength, 0.125F);
  EXPECT_EQ(rating.ratedAt, "2026-12-24T03:00:00Z");
  ASSERT_EQ(rating.rating.tags.size(), 3U);
  EXPECT_EQ(rating.rating.tags[0].name, "quality");
  EXPECT_EQ(rating.rating.tags[2].name, "low quality");
  ASSERT_TRUE(rating.rating.detail.has_value());
  EXPECT_FLOAT_EQ(rating.rating.detail->score, 0.3F);
  EXPECT_FLOAT_EQ(rating.rating.detail->wholeImageScore, 0.7F);
  EXPECT_EQ(rating.rating.detail->window, cv::Rect2f(0.125F, 0.25F, 0.1F, 0.3F));
  ASSERT_EQ(rating.rating.detail->windows.size(), 2U);
  EXPECT_EQ(rating.rating.detail->windows[1].box, cv::Rect2f(0.5F, 0.5F, 0.1F, 0.3F));
  EXPECT_FLOAT_EQ(rating.rating.detail->windows[1].score, 0.1F);
  ASSERT_EQ(rating.rating.detail->windows[1].causes.size(), 2U);
  EXPECT_EQ(rating.rating.detail->windows[1].causes[0].name, "blur");
  EXPECT_FLOAT_EQ(rating.rating.detail->windows[1].causes[0].strength, 0.9F);
  ASSERT_EQ(rating.rating.detail->causes.size(), 2U);
  EXPECT_EQ(rating.rating.detail->causes[1].name, "noise");
  EXPECT_FLOAT_EQ(rating.rating.detail->causes[1].strength, 0.1F);
  EXPECT_EQ(rating.rating.subject, cv::Rect2f(0.25F, 0.5F, 0.125F, 0.2F));
  // stored() does not assign this field, so the check is about what loading reports for a rating
  // recorded under the current schema.
  EXPECT_EQ(rating.recordVersion, STORE_SCHEMA_VERSION);
}

// Whatever a rating holds, its record read back from the store is the record it printed.
TEST_F(RatingStore, ARatingReadBackGivesTheRecordItGaveWhenItWasMade) {
  std::vector<StoredRating> ratings;
  // The three low bits of the variant each take something away, so 0 to 7 covers all combinations:
  // 5 is binary 101, which drops the faces (1) and the causes and tags (4) but keeps the detail
  // view (2).
  for (int variant = 0; variant < 8; ++variant) {
    // Single-digit names make path order and recording order the same, which lets the loop at the
    // end pair loaded and recorded ratings by index.
    StoredRating rating = stored("/p/" + std::to_string(variant) + ".jpg", 0.1F * variant,
                                 {"quality", "low quality"});
    if ((variant & 1) != 0) {
      rating.rating.faces.reset();
    }
    if ((variant & 2) != 0) {
      // The subject is the detail view's: without one there is none.
      rating.rating.detail.reset();
      rating.rating.subject.reset();
    }
    if ((variant & 4) != 0) {
      rating.rating.causes.clear();
      rating.rating.tags.clear();
    }
    ratings.push_back(rating);
  }
  record(ratings);
  const auto loaded = load({});
  ASSERT_EQ(loaded.size(), ratings.size());
  for (std::size_t index = 0; index < ratings.size(); ++index) {
    // Comparing the printed records also catches a field that is present on one side and missing
    // on the other, such as an empty list read back as no list.
    EXPECT_EQ(ratingRecord(loaded[index].rating).dump(), ratingRecord(ratings[index].rating).dump())
        << ratings[index].path;
  }
}

TEST_F(RatingStore, RecordingAPathAgainReplacesItsRatingTagsAndFaces) {
  // The first rating has two faces and a detail view, and the second has neither, so rows left
  // over from the first would show in the checks below.
  record({stored("/p/a.jpg", 0.1F, {"quality", "low quality"})});
  StoredRating again = stored("/p/a.jpg", 0.9F, {"quality", "high quality"});
  again.rating.faces.reset();  // faces not reported
  again.rating.detail.reset();
  record({again});
  const auto ratings = load({});
  ASSERT_EQ(ratings.size(), 1U);
  EXPECT_FALSE(ratings[0].rating.faces.has_value());
  EXPECT_FALSE(ratings[0].rating.detail.has_value());
  EXPECT_FLOAT_EQ(ratings[0].rating.score, 0.9F);
  // Two tags, not four: the old rows are gone instead of being joined by the new ones.
  ASSERT_EQ(ratings[0].rating.tags.size(), 2U);
  EXPECT_EQ(ratings[0].rating.tags[1].name, "high quality");
}

TEST_F(RatingStore, LoadsOnlyTheRatingsThatPassTheFilter) {
  // The scores and folders sit on the edges of the filters: mid.jpg scores exactly 0.5, and /p/ab
  // begins with the text of /p/a without lying inside it.
  record({stored("/p/a/low.jpg", 0.1F, {"quality", "low quality"}),
          stored("/p/a/mid.jpg", 0.5F, {"quality"}),
          stored("/p/a/sub/high.jpg", 0.9F, {"quality", "high quality"}),
          stored("/p/ab/other.jpg", 0.2F, {"quality", "low quality"}),
          stored("/q/untagged.jpg", 0.6F, {})});
  // The filter is filled by position: upper score bound, lower score bound, tag, folder, where {}
  // sets no limit. Both bounds are exclusive. With 0.5 as the bound, mid.jpg is neither below nor
  // above it; with 0.9 and 0.1, the ratings at exactly 0.9 and 0.1 drop out and 0.5, 0.2 and 0.6
  // remain.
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
  // One lookup object answers several searches in a row, including a hit after a miss, so nothing
  // of an earlier search may carry over into the next. It is declared after the database it was
  // made from and is therefore destroyed before it.
  StoredRatingLookup lookup(database);
  ASSERT_TRUE(lookup.find("/p/b.jpg").has_value());
  EXPECT_FLOAT_EQ(lookup.find("/p/b.jpg")->rating.score, 0.7F);
  EXPECT_FALSE(lookup.find("/p/c.jpg").has_value());
  EXPECT_FLOAT_EQ(lookup.find("/p/a.jpg")->rating.score, 0.1F);
}

// Every bit of the hash survives, the top one too; a look without a capture time stays without
// one; a path the store does not hold is passed over; a new rating replaces the look.
TEST_F(RatingStore, KeepsLooksWithTheirRatings) {
  record({stored("/p/a.jpg", 0.1F, {"quality"}), stored("/p/b.jpg", 0.7F, {"quality"}),
          stored("/p/c.jpg", 0.5F, {"quality"})});
  {
    // Adding looks changes rows that exist already, so this connection needs write access. The
    // block closes it before the store is read and recorded to again.
    const StoreDatabase database(file(), StoreDatabase::Access::READ_WRITE);
    keepLooks(database, {{"/p/a.jpg", {0xF00D0000DEADBEEFULL, 12.5, 1777629600.25}},
                         {"/p/b.jpg", {1, 0.0, std::nullopt}},
                         {"/p/none.jpg", {2, 1.0, 3.0}}});
  }
  const std::vector<StoredRating> kept = load({});
  ASSERT_EQ(paths(kept), (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));
  ASSERT_TRUE(kept[0].look.has_value());
  // SQLite integers are signed 64-bit, and this hash lies above their largest value. It survives
  // only if its bits are kept rather than its value clamped or rounded.
  EXPECT_EQ(kept[0].look->hash, 0xF00D0000DEADBEEFULL);
  EXPECT_DOUBLE_EQ(kept[0].look->sharpness, 12.5);
  EXPECT_EQ(kept[0].look->captureTime, std::optional<double>(1777629600.25));
  ASSERT_TRUE(kept[1].look.has_value());
  EXPECT_EQ(kept[1].look->hash, 1U);
  EXPECT_FALSE(kept[1].look->captureTime.has_value());
  EXPECT_FALSE(kept[2].look.has_value());

  // The same image rated again without a look loses the old one, since a look belongs to the
  // rating it was kept with. The second image brings its own look, so hash 7 takes the place of
  // hash 1.
  StoredRating again = stored("/p/a.jpg", 0.2F, {"quality"});
  StoredRating lookedAt = stored("/p/b.jpg", 0.3F, {"quality"});
  lookedAt.look = StoredLook{7, 2.0, 5.0};
  record({again, lookedAt});
  const std::vector<StoredRating> rerated = load({});
  // The checks go by position, so a path recorded again must still load in its place: a.jpg first,
  // b.jpg second.
  EXPECT_FALSE(rerated[0].look.has_value());
  ASSERT_TRUE(rerated[1].look.has_value());
  EXPECT_EQ(rerated[1].look->hash, 7U);
  EXPECT_EQ(rerated[1].look->captureTime, std::optional<double>(5.0));
}

TEST_F(RatingStore, ANewStoreIsMarkedWithTheSchemaVersionAndWriteAheadLogging) {
  // No rating is needed: opening the recorder creates the schema and sets both marks.
  record({});
  EXPECT_EQ(pragma(file(), "user_version"), STORE_SCHEMA_VERSION);
  // The same number as the 1987670577 that the SQL in the tests below writes in decimal. The two
  // must change together.
  EXPECT_EQ(pragma(file(), "application_id"), 0x76797231);
  const StoreDatabase database(file(), StoreDatabase::Access::READ_ONLY);
  // Write-ahead logging is a property of the database file, so a new connection that never asked
  // for it still reports it.
  Statement mode(database, "PRAGMA journal_mode");
  mode.step();
  EXPECT_EQ(mode.text(0), "wal");
}

TEST_F(RatingStore, AnEmptyFileIsMigratedFromTheStart) {
  // SQLite takes a file of zero bytes for an empty database, so the file existing does not mean
  // that it has a schema.
  std::ofstream(file()).close();
  record({stored("/p/a.jpg", 0.1F, {"quality"})});
  EXPECT_EQ(load({}).size(), 1U);
}

TEST_F(RatingStore, RefusesFilesItDidNotWriteAndLeavesThemAlone) {
  // The first case never sets an application id. The second carries the store's own id but a
  // user_version one above the current, so it passes as a store and must be refused for its
  // version. The message fragment tells the two refusals apart.
  const struct {
    const char* what;
    std::string sql;
    const char* message;
  } cases[] = {
      {"another application's database", "CREATE TABLE photos (name TEXT)", "another application"},
      {"a newer schema",
       "PRAGMA application_id = 1987670577; PRAGMA user_version = " +
           std::to_string(STORE_SCHEMA_VERSION + 1) + "; CREATE TABLE images (x)",
       "newer program"},
  };
  for (const auto& example : cases) {
    // Clears the file of the previous case. On the first pass there is none, which remove() does
    // not treat as an error.
    std::filesystem::remove(file());
    runSql(file(), example.sql);
    // Not even the header changes (the journal mode is written there), and no journal is left.
    const std::string before = fileText(file());
    try {
      // The refusal must come from the constructor, before a rating can be handed in.
      RatingRecorder recorder(file(), 10, 10ms);
      ADD_FAILURE() << example.what << " was opened";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(example.message), std::string::npos)
          << example.what << ": " << error.what();
    }
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(fileText(file()) == before) << example.what << " was changed";
    EXPECT_EQ(std::filesystem::directory_iterator(folder.get())->path(), file()) << example.what;
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &handle), SQLITE_OK);
    // Only the newer-schema case created an images table, so the query must succeed there and fail
    // for the other application's database. Success in the first case would mean that the store's
    // tables had been added to it.
    EXPECT_EQ(sqlite3_exec(handle, "SELECT * FROM images", nullptr, nullptr, nullptr) == SQLITE_OK,
              std::string(example.what) == "a newer schema")
        << example.what;
    sqlite3_close(handle);
  }
}

// What the first version of the store held, written as that version wrote it.
constexpr const char* FIRST_VERSION_STORE = R"sql(
  CREATE TABLE images (id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE, size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL, fingerprint TEXT NOT NULL, network TEXT NOT NULL,
    score REAL NOT NULL, faces INTEGER, rated_at TEXT NOT NULL);
  CREATE INDEX images_by_score ON images (score);
  CREATE TABLE tags (image_id INTEGER NOT NULL REFERENCES images (id) ON DELETE CASCADE,
    position INTEGER NOT NULL, name TEXT NOT NULL, score REAL NOT NULL,
    PRIMARY KEY (image_id, position)) WITHOUT ROWID;
  CREATE INDEX tags_by_name ON tags (name, image_id);
  CREATE TABLE faces (image_id INTEGER NOT NULL REFERENCES images (id) ON DELETE CASCADE,
    position INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL, width REAL NOT NULL,
    height REAL NOT NULL, confidence REAL NOT NULL, right_eye REAL, left_eye REAL,
    eyes_closed INTEGER, PRIMARY KEY (image_id, position)) WITHOUT ROWID;
  CREATE TABLE causes (image_id INTEGER NOT NULL REFERENCES images (id) ON DELETE CASCADE,
    position INTEGER NOT NULL, name TEXT NOT NULL, strength REAL NOT NULL,
    PRIMARY KEY (image_id, position)) WITHOUT ROWID;
  INSERT INTO images VALUES (1, CAST('/p/a.jpg' AS BLOB), 1234, 1700000000123456789, 'f', 'n',
    0.25, NULL, '2026-12-24T03:00:00Z');
  INSERT INTO tags VALUES (1, 0, 'quality', 0.25);
  PRAGMA application_id = 1987670577;
  PRAGMA user_version = 1;
  PRAGMA journal_mode = WAL;
)sql";

// The migration keeps every rating, marks those made before as lacking the new fields, and
// leaves the file as it was beside the store.
TEST_F(RatingStore, MigratesAFirstVersionStoreInPlaceAndKeepsABackupOfIt) {
  // Leaves a version 1 store with one image, whose faces are NULL, and one tag. The record() call
  // that follows migrates it on opening and then adds a second image.
  runSql(file(), FIRST_VERSION_STORE);
  record({stored("/p/b.jpg", 0.5F, {"quality"})});

  EXPECT_EQ(pragma(file(), "user_version"), STORE_SCHEMA_VERSION);
  const auto ratings = load({});
  ASSERT_EQ(ratings.size(), 2U);
  EXPECT_EQ(ratings[0].path, "/p/a.jpg");
  EXPECT_FLOAT_EQ(ratings[0].rating.score, 0.25F);
  ASSERT_EQ(ratings[0].rating.tags.size(), 1U);
  // A migrated rating keeps the version it was made under although the file is now at the current
  // one, so a reader can tell a field that was never measured from one that was found empty.
  EXPECT_EQ(ratings[0].recordVersion, 1);
  EXPECT_FALSE(ratings[0].rating.detail.has_value());
  EXPECT_EQ(ratings[1].recordVersion, STORE_SCHEMA_VERSION);

  // The name is the store's file name followed by the schema version it had before the migration.
  const std::filesystem::path backup = folder.get() / "ratings.db.schema-1-backup";
  sqlite3* handle = nullptr;
  // Read with SQLite itself and read-only, so that looking at the backup cannot migrate it.
  ASSERT_EQ(sqlite3_open_v2(backup.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT count(*) FROM images", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // One image, not two: the backup was taken before b.jpg was recorded.
  EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
  sqlite3_finalize(statement);
  ASSERT_EQ(sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
  // Both statements have to be finalized before the close, because sqlite3_close() refuses to
  // close a connection that still has open statements.
  sqlite3_finalize(statement);
  sqlite3_close(handle);

  // A second backup never replaces the first.
  std::filesystem::remove(file());
  runSql(file(), FIRST_VERSION_STORE);
  // Opening is enough to migrate again. The first backup is still in the folder, so the new one
  // has to take a numbered name.
  record({});
  EXPECT_TRUE(std::filesystem::exists(folder.get() / "ratings.db.schema-1-backup-2"));
}

// A write that fails and takes its transaction with it, as a full disk does: the reason is
// reported once, by close(), and the ratings handed in afterwards are not an error each.
TEST_F(RatingStore, AFailedCommitIsReportedOnceWithItsReason) {
  // Creates the schema first, as the trigger below needs the images table to exist.
  record({});
  // RAISE(ROLLBACK) ends the whole transaction, not just the insert, so the recorder can find no
  // transaction open when it goes on. The text is what close() must pass on.
  runSql(file(),
         "CREATE TRIGGER full BEFORE INSERT ON images BEGIN "
         "SELECT RAISE(ROLLBACK, 'the disk stand-in is full'); END");
  // With batches of one, the first failure can come while the loop is still handing in ratings,
  // which is the situation record() must take without throwing.
  RatingRecorder recorder(file(), 1, 10ms);
  for (int index = 0; index < 50; ++index) {
    EXPECT_NO_THROW(recorder.record(stored("/p/" + std::to_string(index) + ".jpg", 0.1F, {})));
  }
  try {
    recorder.close();
    ADD_FAILURE() << "the failed commit went unreported";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("the disk stand-in is full"), std::string::npos)
        << error.what();
  }
}

TEST_F(RatingStore, AFileThatIsNotADatabaseIsAnError) {
  std::ofstream(file()) << "not a database, but long enough to have a header of its own";
  // The recorder must fail while it is being constructed, with the same error type that the read
  // below gives.
  EXPECT_THROW(RatingRecorder(file(), 10, 10ms), StoreError);
  EXPECT_THROW(load({}), StoreError);
}

// A missing file throws instead of loading as an empty list, so a mistyped path cannot pass for a
// store without ratings.
TEST_F(RatingStore, AMissingStoreCannotBeRead) { EXPECT_THROW(load({}), StoreError); }

TEST_F(RatingStore, ABatchIsCommittedWhenItIsFullWithoutWaitingForTheEnd) {
  // With an hour as the waiting time, two ratings seen within seconds can only have been committed
  // because the batch of two was full.
  RatingRecorder recorder(file(), 2, std::chrono::hours(1));
  recorder.record(stored("/p/a.jpg", 0.1F, {}));
  recorder.record(stored("/p/b.jpg", 0.2F, {}));
  std::size_t seen = 0;
  // The commit happens some time after record() returns, so the test polls for up to 200 * 50 ms =
  // 10 s and stops as soon as both are there. Write-ahead logging lets load() read while the
  // recorder has the file open.
  for (int attempt = 0; attempt < 200 && seen < 2; ++attempt) {
    std::this_thread::sleep_for(50ms);
    seen = load({}).size();
  }
  EXPECT_EQ(seen, 2U);
  // The third rating is alone in its batch, so close() has to commit it without waiting out the
  // hour.
  recorder.record(stored("/p/c.jpg", 0.3F, {}));
  recorder.close();
  EXPECT_EQ(load({}).size(), 3U);
}

}  // namespace
}  // namespace vyr::host
