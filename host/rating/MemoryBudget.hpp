#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vyr::host {

/// The memory that the images of a run may take at once while they are decoded and rated,
/// shared by its workers: each reserves an image's footprint before decoding it and waits while
/// the others hold too much of the budget. Without it every worker could hold the largest image
/// there is at the same time (15 crafted files of 1.5 MB took 19.9 GB).
class MemoryBudget {
 public:
  /// A share of the budget, held until the object is destroyed.
  class Reservation {
   public:
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();

   private:
    friend class MemoryBudget;
    Reservation(MemoryBudget& budget, std::uint64_t bytes) : budget(&budget), bytes(bytes) {}
    MemoryBudget* budget;
    std::uint64_t bytes;
  };

  explicit MemoryBudget(std::uint64_t bytes);
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  /// Waits until `bytes` fit beside what the others hold, and holds them. Throws
  /// std::runtime_error, a message fit to follow the file's path, when `bytes` exceed the
  /// whole budget: such an image can never be decoded in this run.
  Reservation reserve(std::uint64_t bytes);

  std::uint64_t getTotal() const { return total; }

 private:
  void release(std::uint64_t bytes);

  const std::uint64_t total;
  std::mutex mutex;  // guards held
  std::condition_variable released;
  std::uint64_t held = 0;
};

/// The default budget: half of the memory the process may use (the machine's, or its control
/// group's limit when that is lower), and at most 3 GiB. More images decoding at once make a
/// run no faster, since rating them takes the cores; the rest is left to the networks and to
/// the rest of the machine.
std::uint64_t defaultMemoryBudget();

/// The memory the process may use: the machine's physical memory, or the limit of its control
/// group (cgroup v2 `memory.max` or v1 `memory.limit_in_bytes`) when that is lower.
std::uint64_t usableMemory();

/// Reads a size such as "3G", "512M", "800000K" or a number of bytes; none when it is not one.
std::optional<std::uint64_t> parseMemorySize(const std::string& text);

/// A size in MiB or GiB with one decimal, as messages give it.
std::string describeMemorySize(std::uint64_t bytes);

}  // namespace vyr::host
