// libFuzzer entry for the tag definition parser: the input is a document, parsed once with and
// once without the schema check. Parsing may fail only with std::runtime_error or the standard
// conversion errors of an index (std::invalid_argument, std::out_of_range); any other
// exception, crash, sanitizer report or allocation beyond the limit is a finding. A tree that
// was read must index into a map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

namespace {

using vyr::algorithms::utility::XmlAnnotationsParser;

void parseOnce(const XmlAnnotationsParser& parser, const std::uint8_t* data, std::size_t size) {
  try {
    auto root = parser.parse(reinterpret_cast<const char*>(data), size, "fuzz.xml");
    const vyr::algorithms::tagging::AnnotationMap map(std::move(root));
    static_cast<void>(map.hasId(0));
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const XmlAnnotationsParser validating(true);
  static const XmlAnnotationsParser plain(false);
  parseOnce(validating, data, size);
  parseOnce(plain, data, size);
  return 0;
}
