#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "StoredRatings.hpp"

namespace vyr::host {

/// Records ratings in the results store: many threads hand ratings in, one thread of its own
/// writes them, committing a batch when `batchSize` ratings wait or the oldest has waited
/// `longestWait`. A run killed at any moment leaves every committed batch in the store.
class RatingRecorder {
 public:
  /// Opens (and if need be creates or migrates) the store. Throws StoreError.
  RatingRecorder(const std::filesystem::path& database, std::size_t batchSize,
                 std::chrono::milliseconds longestWait);
  /// Commits what waits, as close() does, but a failure is then lost: call close() to see it.
  ~RatingRecorder();
  RatingRecorder(const RatingRecorder&) = delete;
  RatingRecorder& operator=(const RatingRecorder&) = delete;

  /// Hands a rating in, replacing the stored one of the same path. Thread-safe. Once a write
  /// has failed, ratings are no longer taken, and close() throws the failure.
  void record(StoredRating rating);
  /// Commits what waits and stops the writer; throws StoreError when a write failed.
  void close();

 private:
  void write();
  void rethrowFailure() const;

  StoreDatabase database;
  std::size_t batchSize;
  std::chrono::milliseconds longestWait;
  std::mutex mutex;  // guards waiting, closing and failure
  std::condition_variable changed;
  std::vector<StoredRating> waiting;
  bool closing = false;
  std::exception_ptr failure;
  std::thread writer;
};

}  // namespace vyr::host
