/*
 * Reads rating records back from the images, tags, faces and causes tables, and writes looks into
 * existing image rows. loadStoredRatings and StoredRatingLookup::find differ in their WHERE clause
 * but share the rest: both hand their statement to readRatings, which folds the joined rows into
 * one record per image and then fetches faces and causes image by image. The column numbers in
 * readRatings follow the order of SELECTED_COLUMNS, so the two must change together.
 */
#include "StoredRatings.hpp"

#include "StoredDetailView.hpp"

#include <utility>

namespace vyr::host {

namespace {

// One row per tag (or one row without a tag for an image that has none), in path order, then
// in the order the tags were assigned.
constexpr const char* SELECTED_COLUMNS =
    "SELECT images.id, images.path, images.size, images.modified_ns, images.fingerprint, "
    "images.network, images.score, images.faces, images.rated_at, tags.name, tags.score, "
    "images.record_version, images.detail_score, images.whole_image_score, images.detail_x, "
    "images.detail_y, images.detail_width, images.detail_height, images.detail_view, "
    "images.look_hash, images.look_sharpness, images.capture_time "
    "FROM images LEFT JOIN tags ON tags.image_id = images.id ";
constexpr const char* ORDER = " ORDER BY images.path, tags.position";
constexpr const char* SELECTED_FACES =
    "SELECT x, y, width, height, confidence, right_eye, left_eye, eyes_closed FROM faces "
    "WHERE image_id = ?1 ORDER BY position";

constexpr const char* SELECTED_CAUSES =
    "SELECT name, strength FROM causes WHERE image_id = ?1 ORDER BY position";

// The causes of one image, through a statement of SELECTED_CAUSES.
std::vector<CauseStrength> readCauses(Statement& statement, std::int64_t id) {
  std::vector<CauseStrength> causes;
  statement.bind(1, id);
  while (statement.step()) {
    causes.push_back({statement.text(0), static_cast<float>(statement.real(1))});
  }
  // SQLite refuses to bind to a statement that has been stepped and not reset, and the next image
  // uses this same statement.
  statement.reset();
  return causes;
}

// The faces of one image, through a statement of SELECTED_FACES.
std::vector<FaceReport> readFaces(Statement& statement, std::int64_t id) {
  std::vector<FaceReport> faces;
  statement.bind(1, id);
  while (statement.step()) {
    FaceReport face;
    face.box = {static_cast<float>(statement.real(0)), static_cast<float>(statement.real(1)),
                static_cast<float>(statement.real(2)), static_cast<float>(statement.real(3))};
    face.confidence = static_cast<float>(statement.real(4));
    if (!statement.isNull(5)) {
      face.eyes =
          EyeOpenness{static_cast<float>(statement.real(5)), static_cast<float>(statement.real(6))};
    }
    if (!statement.isNull(7)) {
      face.eyesClosed = statement.integer(7) != 0;
    }
    faces.push_back(face);
  }
  statement.reset();
  return faces;
}

// The detail network's rating from the six columns from `first` on: its score, the tagger's
// score of the whole image, and the window.
DetailRating readDetail(const Statement& statement, int first) {
  // With `first` at 12, the score comes from column 12, the whole image's score from 13 and the
  // window from 14 to 17.
  const auto real = [&](int column) { return static_cast<float>(statement.real(first + column)); };
  return {real(0), real(1), {real(2), real(3), real(4), real(5)}};
}

// Reads the rows of `statement` into ratings, one per image, with their faces and causes.
std::vector<StoredRating> readRatings(Statement& statement, Statement& faces, Statement& causes) {
  std::vector<StoredRating> ratings;
  std::vector<std::int64_t> ids;
  while (statement.step()) {
    const std::int64_t id = statement.integer(0);
    // ORDER keeps the rows of one image together, so comparing with the last id is enough. An
    // image with three tags gives three rows: the first makes the record, and all three add a tag
    // below.
    if (ratings.empty() || id != ids.back()) {
      ids.push_back(id);
      StoredRating stored;
      stored.path = statement.path(1);
      stored.file.size = static_cast<std::uintmax_t>(statement.integer(2));
      stored.file.modifiedNanoseconds = statement.integer(3);
      stored.file.fingerprint = statement.text(4);
      stored.network = statement.text(5);
      stored.rating.score = static_cast<float>(statement.real(6));
      // The empty list only marks that the record has faces to report; the loop at the end fills
      // it. NULL leaves the optional unset, which is not the same as a list without faces.
      if (!statement.isNull(7)) {
        stored.rating.faces.emplace();
      }
      stored.ratedAt = statement.text(8);
      stored.recordVersion = static_cast<int>(statement.integer(11));
      if (!statement.isNull(12)) {
        stored.rating.detail = readDetail(statement, 12);
      }
      // Must follow the detail above, since readDetailViewText fills in windows and causes only
      // where a detail is set. A text it cannot read ends the whole load.
      if (!statement.isNull(18)) {
        readDetailViewText(statement.text(18), stored.rating);
      }
      if (!statement.isNull(19)) {
        StoredLook& look = stored.look.emplace();
        // SQLite's integers are signed, so a hash with its top bit set is stored as a negative
        // number, and this cast restores it: -1 becomes 0xFFFFFFFFFFFFFFFF.
        look.hash = static_cast<std::uint64_t>(statement.integer(19));
        look.sharpness = statement.real(20);
        if (!statement.isNull(21)) {
          look.captureTime = statement.real(21);
        }
      }
      ratings.push_back(std::move(stored));
    }
    if (!statement.isNull(9)) {
      ratings.back().rating.tags.push_back(
          {statement.text(9), static_cast<float>(statement.real(10))});
    }
  }
  for (std::size_t index = 0; index < ratings.size(); ++index) {
    if (ratings[index].rating.faces) {
      ratings[index].rating.faces = readFaces(faces, ids[index]);
    }
    ratings[index].rating.causes = readCauses(causes, ids[index]);
  }
  return ratings;
}

// The folder's own path and the first path after all of its files in byte order: '0' follows
// '/', so every "FOLDER/..." lies in ["FOLDER/", "FOLDER0").
std::pair<std::filesystem::path, std::filesystem::path> folderRange(
    const std::filesystem::path& folder) {
  std::string prefix = std::filesystem::absolute(folder).lexically_normal().native();
  // A trailing slash survives lexically_normal, so "/photos/a/" and "/photos/a" both become
  // ["/photos/a/", "/photos/a0"). That leaves out "/photos/ab/x.jpg", as 'b' sorts after '0'.
  while (prefix.size() > 1 && prefix.back() == '/') {
    prefix.pop_back();
  }
  // The root keeps its slash; adding another would look for paths that start with "//".
  if (prefix == "/") {
    return {"/", "0"};
  }
  return {prefix + '/', prefix + '0'};
}

}  // namespace

std::vector<StoredRating> loadStoredRatings(const StoreDatabase& database,
                                            const RatingFilter& filter) {
  // Only fixed fragments enter the SQL text; every value is a bound parameter.
  std::string sql = std::string(SELECTED_COLUMNS) + "WHERE 1";
  // The binding below must test the filters in the same order as the text is built. With only
  // scoreAbove and folder set, ?1 is the score and ?2 and ?3 are the folder's bounds. With no
  // filter set, WHERE 1 loads every image.
  int parameters = 0;
  if (filter.scoreBelow) {
    sql += " AND images.score < ?" + std::to_string(++parameters);
  }
  if (filter.scoreAbove) {
    sql += " AND images.score > ?" + std::to_string(++parameters);
  }
  if (filter.tag) {
    // A subquery rather than a test of the joined tags.name, which would drop the image's other
    // tags from the result.
    sql +=
        " AND EXISTS (SELECT 1 FROM tags AS wanted WHERE wanted.image_id = images.id AND "
        "wanted.name = ?" +
        std::to_string(++parameters) + ")";
  }
  if (filter.folder) {
    sql += " AND images.path >= ?" + std::to_string(++parameters);
    sql += " AND images.path < ?" + std::to_string(++parameters);
  }
  Statement statement(database, sql + ORDER);
  int parameter = 0;
  if (filter.scoreBelow) {
    statement.bind(++parameter, static_cast<double>(*filter.scoreBelow));
  }
  if (filter.scoreAbove) {
    statement.bind(++parameter, static_cast<double>(*filter.scoreAbove));
  }
  if (filter.tag) {
    statement.bind(++parameter, *filter.tag);
  }
  if (filter.folder) {
    const auto [first, end] = folderRange(*filter.folder);
    statement.bind(++parameter, first);
    statement.bind(++parameter, end);
  }
  Statement faces(database, SELECTED_FACES);
  Statement causes(database, SELECTED_CAUSES);
  return readRatings(statement, faces, causes);
}

void keepLooks(const StoreDatabase& database,
               const std::vector<std::pair<std::filesystem::path, StoredLook>>& looks) {
  if (looks.empty()) {
    return;
  }
  Statement update(database,
                   "UPDATE images SET look_hash = ?2, look_sharpness = ?3, capture_time = ?4 "
                   "WHERE path = ?1");
  // Takes the write lock at once, so a store held by another writer fails here, before a row is
  // changed and outside the try, where there is nothing to roll back.
  database.execute("BEGIN IMMEDIATE");
  try {
    for (const auto& [path, look] : looks) {
      update.bind(1, path)
          .bind(2, static_cast<std::int64_t>(look.hash))
          .bind(3, look.sharpness);
      // Left unbound, the parameter is NULL, since reset cleared the previous file's values; a
      // capture time kept earlier is then replaced by NULL.
      if (look.captureTime) {
        update.bind(4, *look.captureTime);
      }
      update.step();
      update.reset();
    }
    database.execute("COMMIT");
  } catch (...) {
    database.rollBack();
    throw;
  }
}

StoredRatingLookup::StoredRatingLookup(const StoreDatabase& database)
    : statement(database, std::string(SELECTED_COLUMNS) + "WHERE images.path = ?1" + ORDER),
      faces(database, SELECTED_FACES),
      causes(database, SELECTED_CAUSES) {}

std::optional<StoredRating> StoredRatingLookup::find(const std::filesystem::path& absolutePath) {
  statement.bind(1, absolutePath);
  std::vector<StoredRating> found = readRatings(statement, faces, causes);
  // readRatings resets the faces and causes statements but not this one, which has to be ready for
  // the next find.
  statement.reset();
  if (found.empty()) {
    return std::nullopt;
  }
  return std::move(found.front());
}

}  // namespace vyr::host
