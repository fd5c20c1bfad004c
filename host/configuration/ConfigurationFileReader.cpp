/*
 * Parses a JSON configuration file and takes checked values out of it, turning what it refuses
 * into a ConfigurationError that starts with the file's path. A caller gets the document from
 * parse, confirms with requireObject that a value is an object, and then reads its keys. The typed
 * readers fetch their value through member, so a missing key is worded alike everywhere, and
 * causeTags combines them for a whole list.
 */
#include "ConfigurationFileReader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

namespace vyr::host {

using nlohmann::json;

// The parameter has been moved from by the time folder is set, so this->file is needed to reach
// the member, which must be initialised first.
ConfigurationFileReader::ConfigurationFileReader(std::filesystem::path file)
    : file(std::move(file)), folder(this->file.parent_path()) {}

// Never returns, which is why callers use a value straight after a failed check would have thrown,
// and why parse can end in a call to it.
void ConfigurationFileReader::fail(const std::string& message) const {
  throw ConfigurationError(file.string() + ": " + message);
}

json ConfigurationFileReader::parse() const {
  // The code is never looked at: a path that cannot be examined passes both tests and is then
  // reported by the failed open.
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    fail("is a folder, not a configuration file");
  }
  // A pipe or a device would be read without end, or block the run before it starts.
  if (std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error)) {
    fail("is not a regular file");
  }
  std::ifstream stream(file);
  if (!stream) {
    fail("cannot be read");
  }
  try {
    return json::parse(stream);
  } catch (const json::exception& error) {
    // Out-of-range numbers such as 1e400 fail with an error other than a parse error.
    fail(std::string("is not valid JSON: ") + error.what());
  }
}

void ConfigurationFileReader::requireObject(const json& value, const std::string& where) const {
  if (!value.is_object()) {
    fail(where + " must be a JSON object");
  }
}

void ConfigurationFileReader::allowOnly(const json& object, const std::string& where,
                                        std::initializer_list<std::string_view> keys) const {
  for (const auto& item : object.items()) {
    if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
      fail("unknown key \"" + item.key() + "\" in " + where);
    }
  }
}

// The reference points into object, so the document must outlive it.
const json& ConfigurationFileReader::member(const json& object, const std::string& key,
                                            const std::string& where) const {
  const auto found = object.find(key);
  if (found == object.end()) {
    fail("missing key \"" + key + "\" in " + where);
  }
  return *found;
}

std::string ConfigurationFileReader::text(const json& object, const std::string& key,
                                          const std::string& where) const {
  const json& value = member(object, key, where);
  // The type is tested first because get throws the library's own exception for a non-string,
  // which would not name the file.
  if (!value.is_string() || value.get<std::string>().empty()) {
    fail("\"" + key + "\" in " + where + " must be a non-empty string");
  }
  return value.get<std::string>();
}

unsigned int ConfigurationFileReader::positiveNumber(const json& object, const std::string& key,
                                                     const std::string& where) const {
  const json& value = member(object, key, where);
  // Negative numbers and fractions, even 5.0, are not stored as unsigned and fail here. The range
  // is compared in 64 bits before narrowing, or 4294967297 would pass as 1.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0 ||
      value.get<std::uint64_t>() > 65535) {
    fail("\"" + key + "\" in " + where + " must be a whole number from 1 to 65535");
  }
  return value.get<unsigned int>();
}

std::filesystem::path ConfigurationFileReader::existingFile(const json& object,
                                                            const std::string& key,
                                                            const std::string& where) const {
  // A relative name is resolved against the configuration file's folder, not the working
  // directory; an absolute name replaces the folder altogether.
  const std::filesystem::path named = folder / text(object, key, where);
  if (!std::filesystem::is_regular_file(named)) {
    fail("the file " + named.string() + " named by \"" + key + "\" in " + where +
         " does not exist");
  }
  return named;
}

// Checks the type alone and leaves the range to causeTags, which has two. Rounding to float comes
// before that test, so 0.99999999 becomes 1 and is refused where thresholds must stay below 1.
float ConfigurationFileReader::threshold(const json& object, const std::string& where) const {
  const json& value = member(object, "threshold", where);
  if (!value.is_number()) {
    fail("\"threshold\" in " + where + " must be a number");
  }
  return value.get<float>();
}

unsigned int ConfigurationFileReader::tagIndex(const json& object, const std::string& where) const {
  const json& value = member(object, "tagIndex", where);
  // Zero is a valid index, and the upper bound of 2147483647 keeps the value within a signed
  // 32-bit integer too.
  if (!value.is_number_unsigned() ||
      value.get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()) {
    fail("\"tagIndex\" in " + where + " must be a tag index, a whole number of at least 0");
  }
  return value.get<unsigned int>();
}

// Tags come back in the order of the list, which callers rely on to match them to the layer's
// values. With neverFiring a threshold of 1.5 is accepted, without it refused; 0 is refused either
// way.
std::vector<CauseTag> ConfigurationFileReader::causeTags(const json& list, const std::string& key,
                                                         const std::string& where,
                                                         bool neverFiring) const {
  if (!list.is_array() || list.empty()) {
    fail("\"" + key + "\" in " + where + " must be a non-empty list");
  }
  std::vector<CauseTag> tags;
  for (std::size_t position = 0; position < list.size(); ++position) {
    // Messages count from 1, so the entry at position 0 is "cause 1".
    const std::string cause = "cause " + std::to_string(position + 1);
    requireObject(list[position], cause);
    allowOnly(list[position], cause, {"name", "threshold", "tagIndex"});
    CauseTag tag{text(list[position], "name", cause), threshold(list[position], cause),
                 tagIndex(list[position], cause)};
    // The tag's score divides by one minus the threshold; a threshold of 1 or more is one that
    // no strength passes, so no score is ever made from it.
    if (neverFiring ? !(tag.threshold > 0.0F && std::isfinite(tag.threshold))
                    : !(tag.threshold > 0.0F && tag.threshold < 1.0F)) {
      fail("the threshold of " + cause + " must lie between 0 and 1" +
           (neverFiring ? " (or be 1 or more, for a cause never given)" : ""));
    }
    // Names alone must differ; two causes may share a tagIndex.
    for (const CauseTag& other : tags) {
      if (other.name == tag.name) {
        fail("two causes are named \"" + tag.name + "\"");
      }
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace vyr::host
