/*
 * Queues ratings under a mutex and lets one background thread write them to the SQLite store. The
 * writer sleeps on the condition variable, takes the whole queue at once, releases the mutex and
 * commits the batch in one transaction, so that callers do not wait for the disk. Its prepared
 * statements serve every rating of every batch. An exception ends the writer and stays in the
 * shared state, from where closing the recorder throws it on the caller's thread.
 */
#include "RatingRecorder.hpp"

#include "StoredDetailView.hpp"

#include <utility>

namespace vyr::host {

namespace {

// Replaces an image's row and its tags. The row keeps its id, so its tags are replaced by id.
class RatingWriteStatements {
 public:
  // RETURNING yields the row's id whether the path was inserted or updated, so no second query is
  // needed to find it.
  explicit RatingWriteStatements(const StoreDatabase& database)
      : upsertImage(database,
                    "INSERT INTO images (path, size, modified_ns, fingerprint, network, score, "
                    "faces, rated_at, record_version, detail_score, whole_image_score, "
                    "detail_x, detail_y, detail_width, detail_height, detail_view, look_hash, "
                    "look_sharpness, capture_time) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                    "?16, ?17, ?18, ?19) "
                    "ON CONFLICT (path) DO UPDATE SET size = excluded.size, "
                    "modified_ns = excluded.modified_ns, fingerprint = excluded.fingerprint, "
                    "network = excluded.network, score = excluded.score, "
                    "faces = excluded.faces, rated_at = excluded.rated_at, "
                    "record_version = excluded.record_version, "
                    "detail_score = excluded.detail_score, "
                    "whole_image_score = excluded.whole_image_score, detail_x = excluded.detail_x, "
                    "detail_y = excluded.detail_y, detail_width = excluded.detail_width, "
                    "detail_height = excluded.detail_height, detail_view = excluded.detail_view, "
                    "look_hash = excluded.look_hash, look_sharpness = excluded.look_sharpness, "
                    "capture_time = excluded.capture_time "
                    "RETURNING id"),
        deleteTags(database, "DELETE FROM tags WHERE image_id = ?1"),
        insertTag(database,
                  "INSERT INTO tags (image_id, position, name, score) VALUES (?1, ?2, ?3, ?4)"),
        deleteFaces(database, "DELETE FROM faces WHERE image_id = ?1"),
        insertFace(database,
                   "INSERT INTO faces (image_id, position, x, y, width, height, confidence, "
                   "right_eye, left_eye, eyes_closed) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
        deleteCauses(database, "DELETE FROM causes WHERE image_id = ?1"),
        insertCause(database,
                    "INSERT INTO causes (image_id, position, name, strength) "
                    "VALUES (?1, ?2, ?3, ?4)") {}

  // Has to run inside a transaction, as commit() arranges: a failure halfway would otherwise leave
  // the row with some of its tags, faces or causes missing.
  void write(const StoredRating& stored) {
    upsertImage.bind(1, stored.path)
        .bind(2, static_cast<std::int64_t>(stored.file.size))
        .bind(3, stored.file.modifiedNanoseconds)
        .bind(4, stored.file.fingerprint)
        .bind(5, stored.network)
        .bind(6, static_cast<double>(stored.rating.score))
        .bind(7, stored.rating.faces ? std::optional<std::int64_t>(stored.rating.faces->size())
                                     : std::nullopt)
        .bind(8, stored.ratedAt)
        .bind(9, static_cast<std::int64_t>(STORE_SCHEMA_VERSION));
    // Parameters left unbound are NULL, because reset() clears the bindings of the rating before.
    // A rating without detail thus also overwrites the old row's detail columns with NULL.
    if (const auto& detail = stored.rating.detail) {
      upsertImage.bind(10, static_cast<double>(detail->score))
          .bind(11, static_cast<double>(detail->wholeImageScore))
          .bind(12, static_cast<double>(detail->window.x))
          .bind(13, static_cast<double>(detail->window.y))
          .bind(14, static_cast<double>(detail->window.width))
          .bind(15, static_cast<double>(detail->window.height))
          .bind(16, *detailViewText(stored.rating));
    }
    // A new rating's look replaces the old one's; none leaves none, not the old file's.
    if (const auto& look = stored.look) {
      upsertImage.bind(17, static_cast<std::int64_t>(look->hash)).bind(18, look->sharpness);
      if (look->captureTime) {
        upsertImage.bind(19, *look->captureTime);
      }
    }
    upsertImage.step();
    // The id has to be read while the statement stands on its returned row; the step after it runs
    // the statement to its end.
    const std::int64_t id = upsertImage.integer(0);
    upsertImage.step();
    upsertImage.reset();
    // Old tags go first because (image_id, position) is the primary key: with five old tags and
    // three new ones, positions 0 to 2 would collide and 3 and 4 would stay behind.
    deleteTags.bind(1, id).step();
    deleteTags.reset();
    std::int64_t position = 0;
    for (const auto& tag : stored.rating.tags) {
      insertTag.bind(1, id)
          .bind(2, position++)
          .bind(3, tag.name)
          .bind(4, static_cast<double>(tag.score));
      insertTag.step();
      insertTag.reset();
    }
    // Old faces are deleted even when the new rating reports none. An unset list leaves
    // images.faces NULL, while an empty list stores 0; neither leaves face rows.
    deleteFaces.bind(1, id).step();
    deleteFaces.reset();
    if (stored.rating.faces) {
      writeFaces(id, *stored.rating.faces);
    }
    deleteCauses.bind(1, id).step();
    deleteCauses.reset();
    position = 0;
    for (const CauseStrength& cause : stored.rating.causes) {
      insertCause.bind(1, id)
          .bind(2, position++)
          .bind(3, cause.name)
          .bind(4, static_cast<double>(cause.strength));
      insertCause.step();
      insertCause.reset();
    }
  }

 private:
  void writeFaces(std::int64_t id, const std::vector<FaceReport>& faces) {
    std::int64_t position = 0;
    for (const FaceReport& face : faces) {
      insertFace.bind(1, id)
          .bind(2, position++)
          .bind(3, static_cast<double>(face.box.x))
          .bind(4, static_cast<double>(face.box.y))
          .bind(5, static_cast<double>(face.box.width))
          .bind(6, static_cast<double>(face.box.height))
          .bind(7, static_cast<double>(face.confidence));
      if (face.eyes) {
        insertFace.bind(8, static_cast<double>(face.eyes->right))
            .bind(9, static_cast<double>(face.eyes->left));
      }
      // Three states are kept: NULL when unset, 0 for open and 1 for closed.
      if (face.eyesClosed) {
        insertFace.bind(10, static_cast<std::int64_t>(*face.eyesClosed ? 1 : 0));
      }
      insertFace.step();
      insertFace.reset();
    }
  }

  Statement upsertImage;
  Statement deleteTags;
  Statement insertTag;
  Statement deleteFaces;
  Statement insertFace;
  Statement deleteCauses;
  Statement insertCause;
};

// Writes a batch whole or not at all. Ratings go in the order they were handed in, so of two for
// one path in a batch the later one stands.
void commit(const StoreDatabase& database, RatingWriteStatements& statements,
            const std::vector<StoredRating>& batch) {
  // Stands outside the try block, since there is nothing to roll back when the transaction could
  // not begin. IMMEDIATE takes the write lock here rather than at the first insert.
  database.execute("BEGIN IMMEDIATE");
  try {
    for (const StoredRating& stored : batch) {
      statements.write(stored);
    }
    database.execute("COMMIT");
  } catch (...) {
    // rollBack() does not throw, so the exception passed on is the one that stopped the batch.
    database.rollBack();
    throw;
  }
}

}  // namespace

// The store is opened on the caller's thread, so a failure to open it is thrown from here. The
// writer is the last member declared and so starts once all the state it uses is constructed.
RatingRecorder::RatingRecorder(const std::filesystem::path& database, std::size_t batchSize,
                               std::chrono::milliseconds longestWait)
    : database(database, StoreDatabase::Access::READ_WRITE),
      batchSize(batchSize),
      longestWait(longestWait),
      writer([this] { write(); }) {}

// Does nothing after close(), which has joined the writer already. Otherwise the join is required:
// destroying a joinable std::thread terminates the program.
RatingRecorder::~RatingRecorder() {
  if (writer.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    changed.notify_one();
    writer.join();
  }
}

void RatingRecorder::record(StoredRating rating) {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    // After a failed write the store takes nothing more; close() reports the failure once.
    if (failure) {
      return;
    }
    waiting.push_back(std::move(rating));
  }
  changed.notify_one();
}

void RatingRecorder::close() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    closing = true;
  }
  changed.notify_one();
  if (writer.joinable()) {
    writer.join();
  }
  // The failure is looked at after the join, when the last batch has either been committed or
  // failed.
  const std::lock_guard<std::mutex> lock(mutex);
  rethrowFailure();
}

void RatingRecorder::rethrowFailure() const {
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// The statements live on the writer's thread only; the connection is used by no other.
void RatingRecorder::write() {
  // Covers the preparing of the statements too; an exception that left the thread's function would
  // terminate the program.
  try {
    RatingWriteStatements statements(database);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // With a batchSize of 3 and a longestWait of one second, a lone rating is committed about a
      // second after the writer wakes for it, while three that arrive within 0.2 seconds are
      // committed at once.
      changed.wait(lock, [this] { return closing || !waiting.empty(); });
      // The first rating of a batch waits at most longestWait for others to join it.
      changed.wait_for(lock, longestWait,
                       [this] { return closing || waiting.size() >= batchSize; });
      std::vector<StoredRating> batch;
      // Takes everything that waits, which may be more than batchSize when ratings piled up during
      // the last commit.
      batch.swap(waiting);
      const bool last = closing;
      lock.unlock();
      if (!batch.empty()) {
        commit(database, statements, batch);
      }
      lock.lock();
      // closing may be set during a commit; last is then still false, and one more round, which no
      // longer waits, takes what is left.
      if (last && waiting.empty()) {
        return;
      }
    }
  } catch (...) {
    // Unwinding has already released the lock taken inside the try block, so taking the mutex
    // again cannot deadlock.
    const std::lock_guard<std::mutex> lock(mutex);
    failure = std::current_exception();
  }
}

}  // namespace vyr::host
