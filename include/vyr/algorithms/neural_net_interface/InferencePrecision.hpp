#pragma once

#include <cstdint>
#include <string>

#include <vyr/Export.hpp>

namespace vyr::algorithms::neural_net_interface {

/// The number format an OpenVINO CPU network computes in. Networks are calibrated in 32-bit
/// float, and a CPU with bfloat16 units would otherwise pick bfloat16 on its own, so float32 is
/// the default everywhere. bfloat16 is faster where the CPU has units for it and moves the
/// scores (by up to 0.02 on photographs with the default network); on a CPU without such units
/// the engine computes in float32 whatever is asked.
enum class InferencePrecision : std::uint32_t {
  F32 = 0,
  BF16 = 1,
};

/// "f32" or "bf16".
VYR_EXPORT std::string inferencePrecisionToString(InferencePrecision precision);
/// The precision whose key string is exactly `key`. Throws std::invalid_argument naming the key
/// and the accepted ones otherwise.
VYR_EXPORT InferencePrecision inferencePrecisionFromString(const std::string& key);

}  // namespace vyr::algorithms::neural_net_interface
