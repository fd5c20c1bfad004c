/*
 * Hashes bytes with XXH3 and writes the result as text, either in one call or piece by piece
 * through a builder that owns its hash state. The two differ for the same bytes, since the builder
 * also hashes each piece's length.
 */
#include "ContentFingerprint.hpp"

#include <cstdio>
#include <new>

#include <xxhash.h>

namespace vyr::host {

namespace {

std::string hexadecimal(const XXH128_hash_t& hash) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

XXH3_state_t* stateOf(void* state) { return static_cast<XXH3_state_t*>(state); }

}  // namespace

std::string fingerprintOf(const std::vector<std::uint8_t>& bytes) {
  return hexadecimal(XXH3_128bits(bytes.data(), bytes.size()));
}

FingerprintBuilder::FingerprintBuilder() : state(XXH3_createState()) {
  if (state == nullptr || XXH3_128bits_reset(stateOf(state)) != XXH_OK) {
    // The destructor does not run when a constructor throws, so the state is freed here.
    XXH3_freeState(stateOf(state));
    throw std::bad_alloc();
  }
}

FingerprintBuilder::~FingerprintBuilder() { XXH3_freeState(stateOf(state)); }

void FingerprintBuilder::add(const void* data, std::size_t size) {
  // The length goes first: "ab", "c" and "a", "bc" hash differently.
  const auto length = static_cast<unsigned long long>(size);
  XXH3_128bits_update(stateOf(state), &length, sizeof length);
  XXH3_128bits_update(stateOf(state), data, size);
}

std::string FingerprintBuilder::finish() const {
  return hexadecimal(XXH3_128bits_digest(stateOf(state)));
}

}  // namespace vyr::host
