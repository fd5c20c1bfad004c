/*
 * Tests how bytes are reserved from a fixed memory budget and how size texts are parsed. Eight
 * threads reserve random amounts from one budget while atomic counters track the sum held and its
 * peak. The other two tests check the limits on a single thread: the refusal message for a request
 * above the total, and which size texts give a byte count or nothing.
 */
#include "rating/MemoryBudget.hpp"

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

// However the workers' reservations interleave, what they hold at once never exceeds the
// budget, and every one is granted in the end.
TEST(MemoryBudget, WhatIsHeldAtOnceNeverExceedsTheBudget) {
  constexpr std::uint64_t TOTAL = 1000;
  MemoryBudget budget(TOTAL);
  std::atomic<std::uint64_t> held{0};
  std::atomic<std::uint64_t> most{0};
  std::atomic<int> granted{0};
  std::vector<std::thread> workers;
  for (unsigned int worker = 0; worker < 8; ++worker) {
    workers.emplace_back([&, worker] {
      std::mt19937 random(worker);
      for (int image = 0; image < 500; ++image) {
        // The remainder lies in 0 to 999, so a request is 1 to 1000 bytes: never empty and never
        // above the whole budget, which reserve refuses with an exception.
        const std::uint64_t bytes = 1 + random() % TOTAL;
        const auto reservation = budget.reserve(bytes);
        const std::uint64_t now = held += bytes;
        std::uint64_t seen = most;
        // A failed exchange loads the current peak into seen, so the loop ends once this sum is
        // stored or another worker has recorded one at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The bytes leave the count while the reservation is still in scope. Counted down after
        // its release, they could overlap with another worker's grant and push the peak above the
        // total.
        held -= bytes;
        ++granted;
      }
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(granted, 8 * 500);
  EXPECT_LE(most, TOTAL);
  EXPECT_GT(most, TOTAL / 2);  // the workers did hold reservations side by side
}

TEST(MemoryBudget, RefusesMoreThanTheWholeBudgetAtOnce) {
  MemoryBudget budget(3ULL << 30U);
  try {
    budget.reserve((3ULL << 30U) + 1);
    ADD_FAILURE() << "a reservation beyond the budget was granted";
  } catch (const std::runtime_error& error) {
    // One byte more than 3 GiB still rounds to 3.0, so both figures in the message read the same.
    EXPECT_STREQ(error.what(),
                 "needs about 3.0 GiB to be decoded, more than the run's memory budget of "
                 "3.0 GiB (--memory-budget)");
  }
  EXPECT_NO_THROW(budget.reserve(3ULL << 30U));
}

TEST(MemoryBudget, ReadsSizesWithTheirUnits) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {{"3G", 3ULL << 30U},     {"512M", 512ULL << 20U},
               {"800k", 800ULL << 10U}, {"4096", 4096},
               {"", std::nullopt},      {"G", std::nullopt},
               {"3GB", std::nullopt},   {"-1G", std::nullopt},
               {"1.5G", std::nullopt},  {"99999999999999999999", std::nullopt}};
  // 512M is 512 shifted left by 20 bits, and a bare 4096 counts bytes. The twenty nines exceed the
  // largest 64-bit value, about 1.8e19, and must give nothing instead of a wrapped number.
  for (const auto& example : cases) {
    EXPECT_EQ(parseMemorySize(example.text), example.bytes) << example.text;
  }
}

}  // namespace
}  // namespace vyr::host
