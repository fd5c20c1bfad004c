// What threads print on the standard error while they decode stays with each thread.

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core/utils/logger.hpp>

#include "decode/DecoderMessages.hpp"

namespace vyr::host {
namespace {

// Threads print through the C library and through std::cerr at once, as libpng and OpenCV do,
// some of them holding DecoderMessages and some not: each holder takes its own lines and only
// them, blank lines and OpenCV's prefix naming no file dropped.
TEST(DecoderMessagesConcurrency, EachThreadTakesWhatItPrintsAndOnlyThat) {
  routeStandardErrorByThread();
  constexpr int THREADS = 6;
  constexpr int ROUNDS = 200;
  std::vector<std::string> taken(THREADS);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < THREADS; ++thread) {
    threads.emplace_back([thread, &taken] {
      const bool capturing = thread % 2 == 0;
      for (int round = 0; round < ROUNDS; ++round) {
        const std::string name = std::to_string(thread) + "." + std::to_string(round);
        if (!capturing) {
          // Goes to the standard error itself, into no capture of the others.
          std::fprintf(stderr, "uncaptured %s\n", name.c_str());
          return;
        }
        const DecoderMessages messages;
        std::fprintf(stderr, "libpng error: %s", name.c_str());
        std::fprintf(stderr, "\n");
        std::cerr << "imdecode_(''): can't read data: " << name << '\n' << std::endl;
        if (round == ROUNDS - 1) {
          taken[static_cast<std::size_t>(thread)] = messages.text();
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int thread = 0; thread < THREADS; thread += 2) {
    const std::string name = std::to_string(thread) + "." + std::to_string(ROUNDS - 1);
    EXPECT_EQ(taken[static_cast<std::size_t>(thread)],
              "libpng error: " + name + "; can't read data: " + name);
  }
}

// Held inside another, a capture takes the lines printed while it lives; the outer one goes on
// after it.
TEST(DecoderMessagesConcurrency, AnInnerCaptureTakesItsOwnLines) {
  routeStandardErrorByThread();
  const DecoderMessages outer;
  std::cerr << "first\n";
  {
    const DecoderMessages inner;
    std::cerr << "inner\n";
    EXPECT_EQ(inner.text(), "inner");
  }
  std::fprintf(stderr, "last\n");
  EXPECT_EQ(outer.text(), "first; last");
}

// OpenCV's log repeats what the failure it reports says, in lines of its own format.
TEST(DecoderMessagesConcurrency, DropsOpenCvsOwnLogLines) {
  routeStandardErrorByThread();
  const auto level = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_INFO);
  std::string text;
  {
    const DecoderMessages messages;
    CV_LOG_WARNING(nullptr, "OpenCV TIFF: failed TIFFReadRGBAStrip");
    CV_LOG_INFO(nullptr, "a note");
    std::cerr << "can't read data: the strip\n";
    std::cerr << "  [ WARN: is no log line of OpenCV's when it does not start the line\n";
    text = messages.text();
  }
  cv::utils::logging::setLogLevel(level);
  EXPECT_EQ(text,
            "can't read data: the strip; [ WARN: is no log line of OpenCV's when it does not "
            "start the line");
}

}  // namespace
}  // namespace vyr::host
