#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <vyr/Export.hpp>
#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>

// Failures: std::runtime_error starting "XmlAnnotationsParser::parse: " for a file that is
// missing, empty, unreadable or not valid; "parseNodeAttributes: name empty" for a node without
// a name; "NAME has no corresponding node in tree!" for a reference to an unknown node. No
// partial tree is returned. std::invalid_argument only if the built-in schema did not compile.

namespace vyr::algorithms::utility {

/// Turns tag definition files into tag trees, validating them against SCHEMA when asked to.
/// Immutable after construction; `parse` may run on several threads at once.
class VYR_EXPORT XmlAnnotationsParser {
 public:
  explicit XmlAnnotationsParser(bool validate);
  ~XmlAnnotationsParser();
  XmlAnnotationsParser(const XmlAnnotationsParser&) = delete;
  XmlAnnotationsParser& operator=(const XmlAnnotationsParser&) = delete;

  /// Compiles SCHEMA, replacing any schema compiled before; must not run during a `parse`.
  void initializeSchema();

  /// Reads the file line by line and parses the lines joined without their line ends.
  std::unique_ptr<tagging::AnnotationRoot> parse(const std::string& path) const;
  /// Parses a document held in memory; `name` is used only in messages.
  std::unique_ptr<tagging::AnnotationRoot> parse(const char* data, std::size_t size,
                                                 const std::string& name) const;

 private:
  struct CompiledSchema;  // keeps the XML library out of this header

  bool validate;
  std::unique_ptr<CompiledSchema> schema;
};

/// Parses and validates the tag definition file at `path` into a map.
VYR_EXPORT tagging::AnnotationMap loadTagsFromXml(const std::string& path);

}  // namespace vyr::algorithms::utility
