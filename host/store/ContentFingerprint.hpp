#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr::host {

/// A fingerprint of content: the 128-bit XXH3 hash of its bytes as 32 lower-case hexadecimal
/// digits. It tells files apart that differ anywhere, at a cost well below that of reading them;
/// it is not meant to withstand a deliberate collision.
std::string fingerprintOf(const std::vector<std::uint8_t>& bytes);

/// Builds one fingerprint over several pieces of content, each delimited so that moving bytes
/// from one piece to the next changes the result.
class FingerprintBuilder {
 public:
  FingerprintBuilder();
  ~FingerprintBuilder();
  FingerprintBuilder(const FingerprintBuilder&) = delete;
  FingerprintBuilder& operator=(const FingerprintBuilder&) = delete;

  void add(const void* data, std::size_t size);
  void add(const std::string& text) { add(text.data(), text.size()); }
  std::string finish() const;

 private:
  void* state;
};

}  // namespace vyr::host
