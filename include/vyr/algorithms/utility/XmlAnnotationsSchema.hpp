#pragma once

#include <vyr/Export.hpp>

// Failures: none; the schema is a constant.

namespace vyr::algorithms::utility {

/// The XML Schema every tag definition file is validated against. Its target namespace, which
/// the files' elements must use, is "https://vyr.example.org/schemas/tagging/Annotations".
VYR_EXPORT extern const char* const SCHEMA;

}  // namespace vyr::algorithms::utility
