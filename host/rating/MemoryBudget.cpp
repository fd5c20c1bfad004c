/*
 * Keeps the images a run holds at once within a fixed number of bytes, and works out and prints
 * such sizes. A caller reserves bytes and blocks until they fit; destroying the returned
 * reservation gives them back and wakes the waiters. The running sum is the only state the threads
 * share, and it changes only under the mutex. The default size comes from the system's physical
 * memory, lowered by the control group's limit, then halved and capped.
 */
#include "MemoryBudget.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vyr::host {

namespace {

constexpr std::uint64_t GIB = std::uint64_t{1} << 30U;
constexpr std::uint64_t LARGEST_DEFAULT_BUDGET = 3 * GIB;

// The number a control group's limit file holds; none for "max" or no file.
std::optional<std::uint64_t> limitIn(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string text;
  // "max" fails the digit test and a missing file fails the read, so both count as no limit.
  if (!(stream >> text) || text.empty() ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  return std::stoull(text);
}

// The files that hold the memory limit of the process's control group: "0::/PATH" names a
// cgroup v2 group, "N:memory:/PATH" (or a list holding "memory") a v1 one.
std::vector<std::filesystem::path> controlGroupLimitFiles() {
  std::vector<std::filesystem::path> files;
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    if (controllers.empty()) {
      files.push_back("/sys/fs/cgroup" + group + "/memory.max");
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      // The commas put around the list make the search match a whole name: "cpu,memory" becomes
      // ",cpu,memory,", which holds ",memory,".
      files.push_back("/sys/fs/cgroup/memory" + group + "/memory.limit_in_bytes");
    }
  }
  return files;
}

}  // namespace

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget(other.budget), bytes(other.bytes) {
  // The moved-from object must give nothing back, or the same bytes would be subtracted from the
  // sum twice.
  other.budget = nullptr;
}

MemoryBudget::Reservation::~Reservation() {
  if (budget != nullptr) {
    budget->release(bytes);
  }
}

MemoryBudget::MemoryBudget(std::uint64_t bytes) : total(bytes) {}

MemoryBudget::Reservation MemoryBudget::reserve(std::uint64_t bytes) {
  // Without this check such a request would wait forever, since its condition fails even when
  // nothing is held.
  if (bytes > total) {
    throw std::runtime_error("needs about " + describeMemorySize(bytes) +
                             " to be decoded, more than the run's memory budget of " +
                             describeMemorySize(total) + " (--memory-budget)");
  }
  std::unique_lock<std::mutex> lock(mutex);
  released.wait(lock, [&] { return held + bytes <= total; });
  held += bytes;
  // The reservation keeps a pointer to this budget, so the budget must outlive it.
  return Reservation(*this, bytes);
}

void MemoryBudget::release(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    held -= bytes;
  }
  // Wakes every waiter, because they wait for different sizes: the one woken alone might still not
  // fit while a smaller one would.
  released.notify_all();
}

std::uint64_t usableMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // When sysconf fails, the largest value stands in, so that any control group limit still wins
  // the minimum below.
  std::uint64_t usable = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) *
                                                         static_cast<std::uint64_t>(pageSize)
                                                   : std::numeric_limits<std::uint64_t>::max();
  for (const std::filesystem::path& file : controlGroupLimitFiles()) {
    if (const auto limit = limitIn(file)) {
      usable = std::min(usable, *limit);
    }
  }
  return usable;
}

// With 4 GiB usable this gives 2 GiB; with 16 GiB the half, 8 GiB, is cut to 3 GiB.
std::uint64_t defaultMemoryBudget() { return std::min(usableMemory() / 2, LARGEST_DEFAULT_BUDGET); }

std::optional<std::uint64_t> parseMemorySize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) {
    ++digits;
  }
  // At most one character may follow the digits, so "3GB" and "1.5G" give none, as does a text
  // that starts with no digit.
  if (digits == 0 || digits > 15 || text.size() > digits + 1) {
    return std::nullopt;
  }
  const std::uint64_t number = std::stoull(text.substr(0, digits));
  if (text.size() == digits) {
    return number;
  }
  // Either case is accepted and units are binary: "3g" is 3 << 30, or 3221225472 bytes.
  switch (std::toupper(static_cast<unsigned char>(text.back()))) {
    case 'K':
      return number << 10U;
    case 'M':
      return number << 20U;
    case 'G':
      return number << 30U;
    default:
      return std::nullopt;
  }
}

std::string describeMemorySize(std::uint64_t bytes) {
  char text[32];
  // The unit is chosen before rounding, so one byte less than a GiB prints as "1024.0 MiB".
  if (bytes >= GIB) {
    std::snprintf(text, sizeof text, "%.1f GiB",
                  static_cast<double>(bytes) / static_cast<double>(GIB));
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  }
  return text;
}

}  // namespace vyr::host
