#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vyr::host {

/// A failure of the results store; the message names the store's file and SQLite's reason.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The schema version this program writes. Every earlier version is migrated to it when the
/// store is opened for writing.
constexpr int STORE_SCHEMA_VERSION = 4;

class StoreDatabase;

/// A prepared statement. Values enter only through bound parameters, never through the SQL
/// text. Parameters are numbered from 1, columns from 0.
class Statement {
 public:
  Statement(const StoreDatabase& database, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int parameter, std::int64_t value);
  /// Binds NULL for no value.
  Statement& bind(int parameter, const std::optional<std::int64_t>& value);
  Statement& bind(int parameter, double value);
  Statement& bind(int parameter, const std::string& text);
  /// Binds the path's bytes as they are, since file names need not be valid UTF-8.
  Statement& bind(int parameter, const std::filesystem::path& path);

  /// Runs the statement to its next row; false when there is none.
  bool step();
  /// Makes the statement ready to run again, its parameters cleared.
  void reset();

  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::filesystem::path path(int column) const;
  bool isNull(int column) const;

 private:
  [[noreturn]] void fail(const std::string& what) const;

  const StoreDatabase& database;
  sqlite3_stmt* statement = nullptr;
};

/// A connection to the results store: an SQLite file in write-ahead-log mode.
class StoreDatabase {
 public:
  enum class Access { READ_ONLY, READ_WRITE };

  /// Opens the store. READ_WRITE creates a missing file and brings an older schema up to
  /// STORE_SCHEMA_VERSION in one transaction, after copying a store of an older version to
  /// FILE.schema-VERSION-backup; READ_ONLY requires the file and the current schema. Throws
  /// StoreError for a file that is not a results store or was written by a newer schema, which is
  /// left as it is.
  StoreDatabase(const std::filesystem::path& file, Access access);
  ~StoreDatabase();
  StoreDatabase(const StoreDatabase&) = delete;
  StoreDatabase& operator=(const StoreDatabase&) = delete;

  /// Runs SQL without parameters, such as a transaction's BEGIN or COMMIT.
  void execute(const std::string& sql) const;

  /// Ends the open transaction, if a failure has not ended it already, discarding its changes.
  void rollBack() const noexcept;

  const std::filesystem::path& getFile() const { return file; }
  sqlite3* getHandle() const { return handle; }
  [[noreturn]] void fail(const std::string& what) const;

 private:
  void configure(Access access) const;
  int schemaVersion() const;
  void refuseNewerVersion(int version) const;
  void migrate() const;

  std::filesystem::path file;
  sqlite3* handle = nullptr;
};

}  // namespace vyr::host
