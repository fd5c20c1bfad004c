#pragma once

#include <nanobind/nanobind.h>
#include <nlohmann/json.hpp>

namespace vyr::python {

/// A rating record as plain Python objects: objects become dicts, arrays lists, numbers int or
/// float (a float score keeps every digit the JSON Lines output prints), null None. Needs the GIL.
nanobind::object pythonRecord(const nlohmann::json& record);

}  // namespace vyr::python
