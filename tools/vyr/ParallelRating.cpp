/*
 * Spreads the rating of files over worker threads and hands the outcomes back in input order.
 * Workers claim positions from a shared counter, rate the file there with their own rater and
 * store the outcome in the slot of that position. The calling thread takes the slots one by one,
 * sleeping until the next is filled.
 */
#include "ParallelRating.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace vyr::host {

namespace {

FileRating rateOne(const FileRater& rater, const std::filesystem::path& path) {
  FileRating outcome;
  outcome.path = path;
  try {
    // An exception must end here, as one that left the thread's function would end the program.
    outcome.rating = rater(path);
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  return outcome;
}

// Outcomes finished out of order wait in their slot until every earlier one is delivered.
class OrderedOutcomes {
 public:
  explicit OrderedOutcomes(std::size_t count) : slots(count) {}

  void store(std::size_t position, FileRating outcome) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      slots[position] = std::move(outcome);
    }
    // One wake-up is enough, since the calling thread alone waits.
    ready.notify_one();
  }

  FileRating take(std::size_t position) {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return slots[position].has_value(); });
    FileRating outcome = std::move(*slots[position]);
    slots[position].reset();
    return outcome;
  }

 private:
  std::mutex mutex;  // guards slots
  std::condition_variable ready;
  std::vector<std::optional<FileRating>> slots;
};

}  // namespace

void rateInOrder(const std::vector<std::filesystem::path>& files, unsigned int jobs,
                 const std::function<FileRater()>& makeRater,
                 const std::function<void(const FileRating&)>& deliver) {
  // std::clamp needs a lower bound no greater than the upper, so zero files cannot reach it.
  // Otherwise 0 jobs give 1 worker, and 8 jobs on 3 files give 3.
  if (files.empty()) {
    return;
  }
  const std::size_t workerCount = std::clamp<std::size_t>(jobs, 1, files.size());
  std::vector<FileRater> raters;
  raters.reserve(workerCount);
  for (std::size_t worker = 0; worker < workerCount; ++worker) {
    raters.push_back(makeRater());
  }

  OrderedOutcomes outcomes(files.size());
  std::atomic<std::size_t> nextFile{0};
  std::vector<std::thread> workers;
  workers.reserve(workerCount);
  for (const FileRater& rater : raters) {
    workers.emplace_back([&files, &outcomes, &nextFile, &rater] {
      // The atomic increment gives each position to one worker; with 3 files and 2 workers the
      // counter ends at 5.
      for (std::size_t position = nextFile++; position < files.size(); position = nextFile++) {
        outcomes.store(position, rateOne(rater, files[position]));
      }
    });
  }
  // Joined even when delivering throws, so that no worker outlives what it refers to.
  struct JoinAll {
    // Declared after all that the workers refer to, hence destroyed, and the threads joined,
    // before any of it.
    std::vector<std::thread>& threads;
    ~JoinAll() {
      for (auto& thread : threads) {
        thread.join();
      }
    }
  } joinAll{workers};
  for (std::size_t position = 0; position < files.size(); ++position) {
    deliver(outcomes.take(position));
  }
}

}  // namespace vyr::host
