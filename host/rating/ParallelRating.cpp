#include "ParallelRating.hpp"

#include "decode/SkipReason.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vyr::host {

namespace {

FileRating rateOne(const FileRater& rater, const std::filesystem::path& path) {
  FileRating outcome;
  outcome.path = path;
  try {
    outcome.rating = rater(path);
  } catch (const DecodeFailure& failure) {
    outcome.error = failure.what();
    outcome.skipReason = skipReasonName(failure.reason);
    outcome.unsupportedFormat = failure.format;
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

// Threads joined when it goes out of scope, also when an exception passes, so that no thread
// outlives what it refers to.
class JoinedThreads {
 public:
  explicit JoinedThreads(std::size_t count) { threads.reserve(count); }
  JoinedThreads(const JoinedThreads&) = delete;
  JoinedThreads& operator=(const JoinedThreads&) = delete;
  ~JoinedThreads() {
    for (auto& thread : threads) {
      thread.join();
    }
  }

  template <typename Work>
  void start(Work&& work) {
    threads.emplace_back(std::forward<Work>(work));
  }

 private:
  std::vector<std::thread> threads;
};

// Setting up a rater may take a while (each parses its own face cascade), so all of them are
// made at once, one per thread.
std::vector<FileRater> makeRaters(std::size_t count, const std::function<FileRater()>& makeRater) {
  std::vector<FileRater> raters(count);
  std::vector<std::exception_ptr> failures(count);
  {
    JoinedThreads makers(count);
    for (std::size_t index = 0; index < count; ++index) {
      makers.start([&raters, &failures, &makeRater, index] {
        try {
          raters[index] = makeRater();
        } catch (...) {
          failures[index] = std::current_exception();
        }
      });
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
  return raters;
}

}  // namespace

unsigned int workerCount(unsigned int jobs, std::size_t fileCount) {
  return static_cast<unsigned int>(
      std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(fileCount, 1)));
}

void rateInOrder(const std::vector<std::filesystem::path>& files, unsigned int jobs,
                 const std::function<FileRater()>& makeRater,
                 const std::function<void(const FileRating&)>& deliver) {
  if (files.empty()) {
    return;
  }
  const std::vector<FileRater> raters = makeRaters(workerCount(jobs, files.size()), makeRater);

  OrderedOutcomes outcomes(files.size());
  std::atomic<std::size_t> nextFile{0};
  JoinedThreads workers(raters.size());
  for (const FileRater& rater : raters) {
    workers.start([&files, &outcomes, &nextFile, &rater] {
      for (std::size_t position = nextFile++; position < files.size(); position = nextFile++) {
        outcomes.store(position, rateOne(rater, files[position]));
      }
    });
  }
  try {
    for (std::size_t position = 0; position < files.size(); ++position) {
      deliver(outcomes.take(position));
    }
  } catch (...) {
    // Nothing more can be delivered: the workers stop after the files they hold.
    nextFile = files.size();
    throw;
  }
}

}  // namespace vyr::host
