#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace vyr::host {

/// Something slow to set up (the rater: its library and its compiled networks) made on a
/// thread of its own once a run first asks for it, so that the worker that asked goes on
/// reading and decoding its image meanwhile, and a run that never needs it (every file's
/// rating reused from the store) never makes it. Safe to use from many threads at once.
template <typename Value>
class BackgroundSetUp {
 public:
  using Make = std::function<std::unique_ptr<Value>()>;

  explicit BackgroundSetUp(Make make) : make(std::move(make)) {}
  BackgroundSetUp(const BackgroundSetUp&) = delete;
  BackgroundSetUp& operator=(const BackgroundSetUp&) = delete;

  /// Starts making it unless that has started; returns at once.
  void start() {
    const std::lock_guard<std::mutex> lock(mutex);
    startLocked();
  }

  /// The value, once made; starts making it first if need be. Throws, to every caller, what
  /// making it threw.
  Value& get() {
    const std::lock_guard<std::mutex> lock(mutex);
    startLocked();
    settleLocked();
    return *value;
  }

  /// Waits for a set-up under way, then throws what making it threw, if it failed; does
  /// nothing when none was started. A run calls it where a file's error may be the set-up's,
  /// which is the whole run's error rather than the file's.
  void rethrowFailure() {
    const std::lock_guard<std::mutex> lock(mutex);
    settleLocked();
  }

  /// Gives up ownership of the value, if it has been got: a program that ends at once leaves
  /// it to the operating system.
  Value* release() {
    const std::lock_guard<std::mutex> lock(mutex);
    return value.release();
  }

 private:
  // Takes the result of the set-up once it is done; throws its failure.
  void settleLocked() {
    if (pending.valid()) {
      try {
        value = pending.get();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
  }

  void startLocked() {
    if (!started) {
      started = true;
      pending = std::async(std::launch::async, make);
    }
  }

  Make make;
  std::mutex mutex;  // guards everything below
  bool started = false;
  std::future<std::unique_ptr<Value>> pending;
  std::unique_ptr<Value> value;
  std::exception_ptr failure;
};

}  // namespace vyr::host
