/*
 * Converts a JSON value to Python by recursing through objects and arrays, so call depth follows
 * the record's nesting.
 */
#include "PythonRecord.hpp"

#include <string>

namespace vyr::python {

namespace nb = nanobind;

nb::object pythonRecord(const nlohmann::json& record) {
  switch (record.type()) {
    case nlohmann::json::value_t::object: {
      nb::dict fields;
      for (const auto& [key, value] : record.items()) {
        // Passing the length keeps a key with an embedded zero byte whole.
        fields[nb::str(key.c_str(), key.size())] = pythonRecord(value);
      }
      // Moving hands over the dict's reference instead of counting a second one.
      return std::move(fields);
    }
    case nlohmann::json::value_t::array: {
      nb::list items;
      for (const auto& value : record) {
        items.append(pythonRecord(value));
      }
      return std::move(items);
    }
    case nlohmann::json::value_t::string: {
      // A path need not be UTF-8; its invalid bytes become replacement characters, as when
      // the host writes the record.
      const auto& text = record.get_ref<const std::string&>();
      PyObject* decoded =
          PyUnicode_DecodeUTF8(text.c_str(), static_cast<Py_ssize_t>(text.size()), "replace");
      // On null, Python's error indicator is already set, and python_error carries that error on.
      if (decoded == nullptr) {
        throw nb::python_error();
      }
      // The decoder returned a new reference; borrowing it here would leak the string.
      return nb::steal<nb::str>(decoded);
    }
    case nlohmann::json::value_t::boolean:
      return nb::bool_(record.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return nb::int_(record.get<std::int64_t>());
    // Kept apart from signed numbers: 9223372036854775808 (2^63) would turn negative as int64_t.
    case nlohmann::json::value_t::number_unsigned:
      return nb::int_(record.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return nb::float_(record.get<double>());
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return nb::none();
}

}  // namespace vyr::python
