#include "StoreDatabase.hpp"

#include <array>
#include <cerrno>
#include <system_error>

#include <sqlite3.h>

namespace vyr::host {

namespace {

// Marks the file as this program's store ("vyr1"), so that another application's SQLite file
// is refused rather than altered.
constexpr int APPLICATION_ID = 0x76797231;

// How long a connection waits for another run's transaction to end before it gives up.
constexpr int BUSY_TIMEOUT_MILLISECONDS = 10000;

// MIGRATIONS[v] brings a store of schema version v to version v + 1; they run in order, in one
// transaction, so that a store is always at one version or the next. Version 0 is the empty
// file.
//
// Paths are stored as the bytes the file system gives (a BLOB), so that any file name is kept
// exactly and compared byte for byte; a folder's files are then one range of the index.
// images.faces is the number of faces, NULL when faces were not reported; the faces
// themselves, with their boxes relative to the image, are rows of their own.
const std::array<const char*, STORE_SCHEMA_VERSION> MIGRATIONS = {
    R"sql(
      CREATE TABLE images (
        id INTEGER PRIMARY KEY,
        path BLOB NOT NULL UNIQUE,
        size INTEGER NOT NULL,
        modified_ns INTEGER NOT NULL,
        fingerprint TEXT NOT NULL,
        network TEXT NOT NULL,
        score REAL NOT NULL,
        faces INTEGER,
        rated_at TEXT NOT NULL
      );
      CREATE INDEX images_by_score ON images (score);
      CREATE TABLE tags (
        image_id INTEGER NOT NULL REFERENCES images (id) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        name TEXT NOT NULL,
        score REAL NOT NULL,
        PRIMARY KEY (image_id, position)
      ) WITHOUT ROWID;
      CREATE INDEX tags_by_name ON tags (name, image_id);
      CREATE TABLE faces (
        image_id INTEGER NOT NULL REFERENCES images (id) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        x REAL NOT NULL,
        y REAL NOT NULL,
        width REAL NOT NULL,
        height REAL NOT NULL,
        confidence REAL NOT NULL,
        right_eye REAL,
        left_eye REAL,
        eyes_closed INTEGER,
        PRIMARY KEY (image_id, position)
      ) WITHOUT ROWID;
      CREATE TABLE causes (
        image_id INTEGER NOT NULL REFERENCES images (id) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        name TEXT NOT NULL,
        strength REAL NOT NULL,
        PRIMARY KEY (image_id, position)
      ) WITHOUT ROWID;
    )sql",
    // Version 2 keeps the detail network's rating, which version 1 dropped, so that a stored
    // rating prints as it was printed when it was made. images.record_version is the version
    // whose fields the row holds: the rows of version 1 lack the detail and are rated again
    // when next seen.
    R"sql(
      ALTER TABLE images ADD COLUMN record_version INTEGER NOT NULL DEFAULT 1;
      ALTER TABLE images ADD COLUMN detail_score REAL;
      ALTER TABLE images ADD COLUMN whole_image_score REAL;
      ALTER TABLE images ADD COLUMN detail_x REAL;
      ALTER TABLE images ADD COLUMN detail_y REAL;
      ALTER TABLE images ADD COLUMN detail_width REAL;
      ALTER TABLE images ADD COLUMN detail_height REAL;
    )sql",
    // Version 3 keeps the rest of the detail view: every window it rated with its causes, the
    // causes over the windows and the subject's box, as one JSON text (StoredDetailView.hpp);
    // the rows of version 2 lack them and are rated again when next seen.
    R"sql(
      ALTER TABLE images ADD COLUMN detail_view TEXT;
    )sql",
    // Version 4 keeps what grouping sees of each frame, so that a rerun groups unchanged files
    // without reading them: the visual hash (as its 64 bits in a signed integer), the sharpness
    // and the capture time (NULL when the file gives none). look_hash is NULL for a row whose
    // look is not kept yet; such a row is still reused, its file read once for its look.
    R"sql(
      ALTER TABLE images ADD COLUMN look_hash INTEGER;
      ALTER TABLE images ADD COLUMN look_sharpness REAL;
      ALTER TABLE images ADD COLUMN capture_time REAL;
    )sql",
};

// A copy of the whole store, made with SQLite's backup interface through a connection of its
// own while the migration's connection holds the write lock (SQLite refuses to copy through a
// connection that is writing): the copy holds exactly what the migration starts from.
void copyStore(const std::filesystem::path& file, const std::filesystem::path& copy) {
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  int result = sqlite3_open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
  if (result == SQLITE_OK) {
    result =
        sqlite3_open_v2(copy.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  if (result == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    result = backup == nullptr ? sqlite3_errcode(target) : sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (result == SQLITE_DONE) {
      result = finished;
    }
  }
  const std::string reason = target != nullptr   ? sqlite3_errmsg(target)
                             : source != nullptr ? sqlite3_errmsg(source)
                                                 : "out of memory";
  sqlite3_close(target);
  sqlite3_close(source);
  if (result != SQLITE_OK) {
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    throw StoreError("the results store cannot be copied to " + copy.string() +
                     " before it is migrated: " + reason);
  }
}

// The first name of FILE.schema-VERSION-backup, FILE.schema-VERSION-backup-2, ... that no file
// has: an earlier backup is never overwritten.
std::filesystem::path backupName(const std::filesystem::path& file, int version) {
  const std::string stem = file.string() + ".schema-" + std::to_string(version) + "-backup";
  std::filesystem::path name = stem;
  for (int number = 2; std::filesystem::exists(name); ++number) {
    name = stem + "-" + std::to_string(number);
  }
  return name;
}

}  // namespace

Statement::Statement(const StoreDatabase& database, const std::string& sql) : database(database) {
  if (sqlite3_prepare_v2(database.getHandle(), sql.c_str(), static_cast<int>(sql.size() + 1),
                         &statement, nullptr) != SQLITE_OK) {
    database.fail("cannot prepare a statement");
  }
}

Statement::~Statement() { sqlite3_finalize(statement); }

Statement& Statement::bind(int parameter, std::int64_t value) {
  if (sqlite3_bind_int64(statement, parameter, value) != SQLITE_OK) {
    fail("cannot bind a value");
  }
  return *this;
}

Statement& Statement::bind(int parameter, const std::optional<std::int64_t>& value) {
  if (!value) {
    if (sqlite3_bind_null(statement, parameter) != SQLITE_OK) {
      fail("cannot bind a value");
    }
    return *this;
  }
  return bind(parameter, *value);
}

Statement& Statement::bind(int parameter, double value) {
  if (sqlite3_bind_double(statement, parameter, value) != SQLITE_OK) {
    fail("cannot bind a value");
  }
  return *this;
}

Statement& Statement::bind(int parameter, const std::string& text) {
  if (sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    fail("cannot bind a value");
  }
  return *this;
}

Statement& Statement::bind(int parameter, const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  // A zero-length BLOB must still be a BLOB, not NULL, so the pointer may not be null.
  if (sqlite3_bind_blob64(statement, parameter, bytes.empty() ? "" : bytes.data(), bytes.size(),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
    fail("cannot bind a value");
  }
  return *this;
}

bool Statement::step() {
  const int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) {
    return true;
  }
  if (result != SQLITE_DONE) {
    fail("a statement failed");
  }
  return false;
}

void Statement::reset() {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement, column);
}

double Statement::real(int column) const { return sqlite3_column_double(statement, column); }

std::string Statement::text(int column) const {
  const auto* characters = sqlite3_column_text(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  return characters == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(characters),
                                             static_cast<std::size_t>(size));
}

std::filesystem::path Statement::path(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  const int size = sqlite3_column_bytes(statement, column);
  return bytes == nullptr
             ? std::filesystem::path()
             : std::filesystem::path(std::string(bytes, static_cast<std::size_t>(size)));
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

void Statement::fail(const std::string& what) const {
  // The statement has to be reset before the connection's message describes the failure.
  sqlite3_reset(statement);
  database.fail(what);
}

StoreDatabase::StoreDatabase(const std::filesystem::path& file, Access access) : file(file) {
  const int flags = access == Access::READ_ONLY ? SQLITE_OPEN_READONLY
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(file.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string reason = handle == nullptr ? "out of memory" : sqlite3_errmsg(handle);
    sqlite3_close(handle);
    throw StoreError("the results store " + file.string() + " cannot be opened: " + reason);
  }
  try {
    configure(access);
  } catch (...) {
    sqlite3_close(handle);
    throw;
  }
}

StoreDatabase::~StoreDatabase() { sqlite3_close(handle); }

void StoreDatabase::execute(const std::string& sql) const {
  if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail("cannot run \"" + sql + "\"");
  }
}

void StoreDatabase::fail(const std::string& what) const {
  std::string reason = sqlite3_errmsg(handle);
  // SQLite's text for a full disk or a read-only file system leaves the system's own out; for
  // a full disk it keeps no system error either.
  const int systemError = sqlite3_system_errno(handle);
  if (systemError != 0) {
    reason += " (" + std::system_category().message(systemError) + ")";
  } else if (sqlite3_errcode(handle) == SQLITE_FULL) {
    reason += " (" + std::system_category().message(ENOSPC) + ")";
  }
  throw StoreError("the results store " + file.string() + ": " + what + ": " + reason);
}

void StoreDatabase::rollBack() const noexcept {
  // A failed statement may have ended the transaction already (a full disk does).
  if (sqlite3_get_autocommit(handle) == 0) {
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void StoreDatabase::configure(Access access) const {
  sqlite3_busy_timeout(handle, BUSY_TIMEOUT_MILLISECONDS);
  execute("PRAGMA foreign_keys = ON");
  if (access == Access::READ_ONLY) {
    const int version = schemaVersion();
    if (version != STORE_SCHEMA_VERSION) {
      throw StoreError("the results store " + file.string() + " has schema version " +
                       std::to_string(version) + ", and this program reads version " +
                       std::to_string(STORE_SCHEMA_VERSION) +
                       (version < STORE_SCHEMA_VERSION ? "; rating with --db migrates it" : ""));
    }
    return;
  }
  // SQLite opens a file it cannot write read-only; a store that cannot take the ratings is
  // refused before any photograph is rated.
  if (sqlite3_db_readonly(handle, "main") == 1) {
    throw StoreError("the results store " + file.string() + " cannot be written: it is read-only");
  }
  // Another application's file, or one of a newer version, is refused before anything changes
  // it: the journal mode is written into the file's header.
  refuseNewerVersion(schemaVersion());
  // Readers never block the writer, and a commit needs no flush of its own: a killed process
  // loses nothing committed; only a power failure may lose the last commits.
  execute("PRAGMA journal_mode = WAL");
  execute("PRAGMA synchronous = NORMAL");
  migrate();
}

// The version of a store this program made; 0 for an empty file. Anything else is refused.
int StoreDatabase::schemaVersion() const {
  Statement identity(*this, "PRAGMA application_id");
  identity.step();
  const std::int64_t applicationId = identity.integer(0);
  Statement version(*this, "PRAGMA user_version");
  version.step();
  const std::int64_t schema = version.integer(0);
  Statement tables(*this, "SELECT count(*) FROM sqlite_schema");
  tables.step();
  const bool empty = tables.integer(0) == 0;
  if (!(applicationId == APPLICATION_ID || (applicationId == 0 && schema == 0 && empty))) {
    throw StoreError("the results store " + file.string() +
                     " is an SQLite file of another application");
  }
  return static_cast<int>(schema);
}

void StoreDatabase::refuseNewerVersion(int version) const {
  if (version > STORE_SCHEMA_VERSION) {
    throw StoreError("the results store " + file.string() + " has schema version " +
                     std::to_string(version) + ", written by a newer program; this one knows " +
                     std::to_string(STORE_SCHEMA_VERSION));
  }
}

void StoreDatabase::migrate() const {
  // IMMEDIATE takes the write lock at once, so that two runs opening a new store do not both
  // try to create it.
  execute("BEGIN IMMEDIATE");
  try {
    const int version = schemaVersion();
    refuseNewerVersion(version);
    // A store that holds ratings is copied beside itself first: a migration changes a file that
    // an older program can then no longer read.
    if (version > 0 && version < STORE_SCHEMA_VERSION) {
      copyStore(file, backupName(file, version));
    }
    for (int step = version; step < STORE_SCHEMA_VERSION; ++step) {
      execute(MIGRATIONS[static_cast<std::size_t>(step)]);
    }
    if (version < STORE_SCHEMA_VERSION) {
      execute("PRAGMA application_id = " + std::to_string(APPLICATION_ID));
      execute("PRAGMA user_version = " + std::to_string(STORE_SCHEMA_VERSION));
    }
    execute("COMMIT");
  } catch (...) {
    rollBack();
    throw;
  }
}

}  // namespace vyr::host
