/*
 * Writes sidecars from eight threads at once, each thread to its own file names, then checks the
 * folder for the right number of non-empty .xmp files. Threads never share a sidecar, so what they
 * share is the toolkit's state and the folder.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/XmpSidecar.hpp"
#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

TEST(XmpSidecarConcurrency, SidecarsWrittenOnManyThreadsAreEachComplete) {
  // Declared first, so it is set up before a thread starts and torn down after all have been
  // joined.
  const XmpToolkit toolkit;
  constexpr int THREADS = 8;
  constexpr int SIDECARS_PER_THREAD = 20;
  const test::TemporaryFolder folder;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < THREADS; ++thread) {
    threads.emplace_back([&folder, thread] {
      for (int index = 0; index < SIDECARS_PER_THREAD; ++index) {
        const auto sidecar =
            folder.get() / (std::to_string(thread) + "-" + std::to_string(index) + ".jpg.xmp");
        const SidecarRating rating{0.5F,
                                   {{"technical", "quality"}},
                                   SidecarMarks{3, std::nullopt},
                                   "network",
                                   "2026-12-24"};
        // Twice: the second write merges into the first.
        writeSidecar(sidecar, rating, false);
        writeSidecar(sidecar, rating, false);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::size_t sidecars = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.get())) {
    // A temporary file left behind would show here by its extension, or else in the count of 8 *
    // 20 = 160.
    EXPECT_EQ(entry.path().extension(), ".xmp") << entry.path();
    EXPECT_GT(std::filesystem::file_size(entry.path()), 0U);
    ++sidecars;
  }
  EXPECT_EQ(sidecars, static_cast<std::size_t>(THREADS * SIDECARS_PER_THREAD));
}

}  // namespace
}  // namespace vyr::host
