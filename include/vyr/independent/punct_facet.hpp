#pragma once

#include <cstddef>
#include <locale>

#include <vyr/Export.hpp>

// Failures: none beyond allocation.

namespace vyr::independent {

/// Number punctuation whose decimal point is `DecimalPoint`; the thousands separator, grouping
/// and boolean names stay those of the classic locale.
template <typename CharT, CharT DecimalPoint>
class VYR_EXPORT punct_facet : public std::numpunct<CharT> {
 public:
  explicit punct_facet(std::size_t references = 0) : std::numpunct<CharT>(references) {}

 protected:
  CharT do_decimal_point() const override { return DecimalPoint; }
};

}  // namespace vyr::independent
