#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationLeaf.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsSchema.hpp>

#include "vyr/independent/PointDecimalFloatReader.hpp"

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::utility {

using tagging::AnnotationGroup;
using tagging::AnnotationLeaf;
using tagging::AnnotationNode;
using tagging::AnnotationRoot;

namespace {

constexpr error_handling::UnitErrors NODE_ATTRIBUTE_ERRORS{"parseNodeAttributes: "};
constexpr error_handling::UnitErrors SCHEMA_ERRORS{"XmlAnnotationsParser::initializeSchema: "};

constexpr error_handling::UnitErrors ERRORS{"XmlAnnotationsParser::parse: "};

const char* const ELEMENT_GROUP = "group";
const char* const ELEMENT_LEAF = "leaf";
const char* const ATTRIBUTE_NAME = "name";
const char* const ATTRIBUTE_INDEX = "index";
const char* const ATTRIBUTE_THRESHOLD = "threshold";
const char* const ATTRIBUTE_GLOBAL = "global";
const char* const ATTRIBUTE_ENTIRE_IMAGE = "entire_image";
const char* const ATTRIBUTE_SOFTMAX_GROUP = "softmax-group";
const char* const ATTRIBUTE_ASSOCIATED = "associated";
const char* const ATTRIBUTE_DISMISS = "dismiss";
const char* const ATTRIBUTE_UNASSIGNABLE = "unassignable";

// Blank text is dropped and CDATA becomes text. No option substitutes entities or loads a DTD,
// and no-network keeps even a reference to an outside resource from being fetched.
constexpr int PARSE_OPTIONS = XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET;

// A tag name is shown beside every rating; far longer ones are a fault of the file.
constexpr std::size_t MAXIMUM_NAME_LENGTH = 1024;
// Tag definition files are kilobytes; a larger file, a pipe or a device is not one.
constexpr std::uintmax_t MAXIMUM_FILE_SIZE = 16U * 1024U * 1024U;

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

const xmlChar* toXmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool isElementNamed(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, toXmlText(name)) == 0;
}

// Read from the element's own attributes only, so that defaults a document type declaration
// might add never reach the tree unvalidated.
std::optional<std::string> readAttribute(const xmlNode* element, const char* name) {
  for (const xmlAttr* attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    if (xmlStrcmp(attribute->name, toXmlText(name)) != 0) {
      continue;
    }
    const xmlNode* content = attribute->children;
    if (content == nullptr) {
      return std::string();
    }
    // A plain value is one text node, read in place; only values with entity references need
    // the library to assemble them.
    if (content->type == XML_TEXT_NODE && content->next == nullptr) {
      return std::string(reinterpret_cast<const char*>(content->content));
    }
    xmlChar* value = xmlNodeListGetString(element->doc, content, 1);
    std::string text = value == nullptr ? "" : reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
  }
  return std::nullopt;
}

void appendNames(const std::string& text, std::vector<std::string>& names) {
  std::string item;
  for (const char character : text) {
    if (character != ' ') {
      item += character;
    } else if (!item.empty()) {
      names.push_back(std::move(item));
      item.clear();
    }
  }
  if (!item.empty()) {
    names.push_back(std::move(item));
  }
}

// Attributes are read in a fixed order, so that of several faults the same one is reported.
void parseNodeAttributes(const xmlNode* element, AnnotationNode& node,
                         independent::PointDecimalFloatReader& numbers) {
  const std::optional<std::string> name = readAttribute(element, ATTRIBUTE_NAME);
  if (!name) {
    throw NODE_ATTRIBUTE_ERRORS.runtimeError("name empty");
  }
  if (name->size() > MAXIMUM_NAME_LENGTH) {
    throw NODE_ATTRIBUTE_ERRORS.runtimeError("name longer than " +
                                             std::to_string(MAXIMUM_NAME_LENGTH) + " bytes");
  }
  node.name = *name;
  if (const auto index = readAttribute(element, ATTRIBUTE_INDEX)) {
    node.index = std::stoi(*index, nullptr, 10);
    node.hasIndex = true;
  }
  if (const auto threshold = readAttribute(element, ATTRIBUTE_THRESHOLD)) {
    node.hasThreshold = true;
    node.threshold = numbers.read(threshold->c_str());
  }
  if (const auto global = readAttribute(element, ATTRIBUTE_GLOBAL)) {
    node.global = *global == "true";
  }
  if (const auto entireImage = readAttribute(element, ATTRIBUTE_ENTIRE_IMAGE)) {
    node.entireImage = *entireImage == "true";
  }
  if (const auto softmaxGroup = readAttribute(element, ATTRIBUTE_SOFTMAX_GROUP)) {
    node.hasSoftmaxGroup = true;
    node.softmaxGroup = std::stoi(*softmaxGroup, nullptr, 10);
  }
  if (const auto associated = readAttribute(element, ATTRIBUTE_ASSOCIATED)) {
    appendNames(*associated, node.associated);
  }
  if (const auto dismiss = readAttribute(element, ATTRIBUTE_DISMISS)) {
    appendNames(*dismiss, node.dismiss);
  }
  if (const auto unassignable = readAttribute(element, ATTRIBUTE_UNASSIGNABLE)) {
    if (*unassignable == "true") {
      node.unassignable = true;
    }
  }
}

std::unique_ptr<AnnotationGroup> parseAnnotationGroupElement(
    const xmlNode* element, independent::PointDecimalFloatReader& numbers);

// The recursion follows the element nesting, which the XML parser limits to a few hundred
// levels, so a hostile file fails there instead of exhausting the stack here.
void appendChildNodes(const xmlNode* element, std::vector<std::unique_ptr<AnnotationNode>>& nodes,
                      independent::PointDecimalFloatReader& numbers) {
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (isElementNamed(child, ELEMENT_GROUP)) {
      nodes.push_back(parseAnnotationGroupElement(child, numbers));
    } else if (isElementNamed(child, ELEMENT_LEAF)) {
      auto leaf = std::make_unique<AnnotationLeaf>();
      parseNodeAttributes(child, *leaf, numbers);
      nodes.push_back(std::move(leaf));
    }
  }
}

std::unique_ptr<AnnotationGroup> parseAnnotationGroupElement(
    const xmlNode* element, independent::PointDecimalFloatReader& numbers) {
  auto group = std::make_unique<AnnotationGroup>();
  parseNodeAttributes(element, *group, numbers);
  appendChildNodes(element, group->children, numbers);
  for (const auto& child : group->children) {
    child->parent = group.get();
  }
  return group;
}

using NameSet = std::unordered_set<std::string_view>;

void collectNames(const std::vector<std::unique_ptr<AnnotationNode>>& nodes, NameSet& names) {
  for (const auto& node : nodes) {
    names.insert(node->name);
    if (const auto* group = dynamic_cast<const AnnotationGroup*>(node.get())) {
      collectNames(group->children, names);
    }
  }
}

void checkReferences(const std::vector<std::unique_ptr<AnnotationNode>>& nodes,
                     const NameSet& names) {
  for (const auto& node : nodes) {
    for (const auto* referenced : {&node->associated, &node->dismiss}) {
      for (const std::string& name : *referenced) {
        if (names.count(name) == 0) {
          throw std::runtime_error(name + " has no corresponding node in tree!");
        }
      }
    }
    if (const auto* group = dynamic_cast<const AnnotationGroup*>(node.get())) {
      checkReferences(group->children, names);
    }
  }
}

// Reports what checkValidity on every top-level node would report (the first missing name in
// pre-order, associated before dismissed), but against a set of all names: a search of the
// tree per reference would make a large file take quadratic time.
void checkCrossReferences(const AnnotationRoot& root) {
  NameSet names;
  collectNames(root.children, names);
  checkReferences(root.children, names);
}

// The library prints nothing: a failure is reported by its exception alone.
void ignoreError(void* /*userData*/, xmlError* /*error*/) {}

void silence(xmlParserCtxt& context) {
  context.sax->serror = ignoreError;
  context.sax->error = nullptr;
  context.sax->warning = nullptr;
  context.vctxt.error = nullptr;
  context.vctxt.warning = nullptr;
}

// Internal entities are expanded into attribute values, by the schema check as by the reader,
// so a file of kilobytes could grow into gigabytes of names and take minutes. What entity
// references in a document expand to is counted first, against a bound far above what a tag
// file needs; nodes count too, so that entities of empty text cannot multiply unseen.
constexpr std::size_t MAXIMUM_ENTITY_EXPANSION = 1024U * 1024U;

class EntityExpansionCounter {
 public:
  explicit EntityExpansionCounter(const xmlDoc* document) : document(document) {}

  // False when the references in the subtrees of `nodes` expand beyond the bound.
  bool withinBound(const xmlNode* nodes) {
    countReferencesIn(nodes);
    return expanded <= MAXIMUM_ENTITY_EXPANSION;
  }

 private:
  void countReferencesIn(const xmlNode* nodes) {
    for (const xmlNode* node = nodes; node != nullptr && expanded <= MAXIMUM_ENTITY_EXPANSION;
         node = node->next) {
      if (node->type == XML_ENTITY_REF_NODE) {
        countExpansion(node);
      } else if (node->type == XML_ELEMENT_NODE) {
        for (const xmlAttr* attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
          countReferencesIn(attribute->children);
        }
        countReferencesIn(node->children);
      }
    }
  }

  void countExpansion(const xmlNode* reference) {
    const xmlEntity* entity = xmlGetDocEntity(const_cast<xmlDoc*>(document), reference->name);
    if (entity == nullptr) {
      return;
    }
    if (entity->children == nullptr) {
      expanded += static_cast<std::size_t>(std::max(entity->length, 0)) + 1;
      return;
    }
    countExpandedText(entity->children);
  }

  void countExpandedText(const xmlNode* nodes) {
    for (const xmlNode* node = nodes; node != nullptr && expanded <= MAXIMUM_ENTITY_EXPANSION;
         node = node->next) {
      ++expanded;
      if (node->type == XML_TEXT_NODE && node->content != nullptr) {
        expanded += static_cast<std::size_t>(xmlStrlen(node->content));
      } else if (node->type == XML_ENTITY_REF_NODE) {
        countExpansion(node);
      }
    }
  }

  const xmlDoc* document;
  std::size_t expanded = 0;
};

// Some errors (of the encoding conversion, of input) are reported without a parser context,
// through the thread's error handler; it is replaced for the length of a parse and then given
// back, so that the host's own handler, if it has one, is untouched.
class SilencedThreadErrors {
 public:
  SilencedThreadErrors()
      : previousHandler(xmlStructuredError), previousContext(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, ignoreError);
  }
  ~SilencedThreadErrors() { xmlSetStructuredErrorFunc(previousContext, previousHandler); }
  SilencedThreadErrors(const SilencedThreadErrors&) = delete;
  SilencedThreadErrors& operator=(const SilencedThreadErrors&) = delete;

 private:
  xmlStructuredErrorFunc previousHandler;
  void* previousContext;
};

struct ParserContextDeleter {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// Null when the document is not well-formed, with no reason, or when its entities expand beyond
// the bound, with that reason.
Document readDocument(const char* data, std::size_t size, std::string& reason) {
  // The XML library takes the length as an int; a longer document could not be read whole.
  if (size > static_cast<std::size_t>(INT_MAX)) {
    return nullptr;
  }
  std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(
      xmlCreateMemoryParserCtxt(data, static_cast<int>(size)));
  if (!context) {
    return nullptr;
  }
  xmlCtxtUseOptions(context.get(), PARSE_OPTIONS);
  silence(*context);
  xmlParseDocument(context.get());
  Document document(context->myDoc);
  context->myDoc = nullptr;
  if (context->wellFormed == 0 || !document) {
    return nullptr;
  }
  if (!EntityExpansionCounter(document.get()).withinBound(document->children)) {
    reason = " (its entities expand beyond " + std::to_string(MAXIMUM_ENTITY_EXPANSION) + " bytes)";
    return nullptr;
  }
  return document;
}

}  // namespace

struct XmlAnnotationsParser::CompiledSchema {
  explicit CompiledSchema(xmlSchema* compiled) : compiled(compiled) {}
  ~CompiledSchema() { xmlSchemaFree(compiled); }
  CompiledSchema(const CompiledSchema&) = delete;
  CompiledSchema& operator=(const CompiledSchema&) = delete;

  xmlSchema* compiled;
};

XmlAnnotationsParser::XmlAnnotationsParser(bool validate) : validate(validate) {
  // The XML library's one-time set-up must not first happen inside concurrent parses.
  xmlInitParser();
  if (validate) {
    initializeSchema();
  }
}

XmlAnnotationsParser::~XmlAnnotationsParser() = default;

void XmlAnnotationsParser::initializeSchema() {
  xmlSchemaParserCtxt* context =
      xmlSchemaNewMemParserCtxt(SCHEMA, static_cast<int>(std::strlen(SCHEMA)));
  if (context == nullptr) {
    throw SCHEMA_ERRORS.runtimeError("bad allocation xmlSchemaNewMemParserCtxt");
  }
  xmlSchemaSetParserStructuredErrors(context, ignoreError, nullptr);
  xmlSchema* compiled = xmlSchemaParse(context);
  xmlSchemaFreeParserCtxt(context);
  if (compiled == nullptr) {
    throw std::invalid_argument(std::string("Schema:\n") + SCHEMA + "\nis not valid");
  }
  schema = std::make_unique<CompiledSchema>(compiled);
}

std::unique_ptr<AnnotationRoot> XmlAnnotationsParser::parse(const std::string& path) const {
  // Checked before opening: opening a pipe blocks, and a device reads without end.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw ERRORS.runtimeError("file not found: \"" + path + "\"");
  }
  if (!error && status.type() != std::filesystem::file_type::regular) {
    throw ERRORS.runtimeError("not a regular file: \"" + path + "\"");
  }
  if (!error && std::filesystem::file_size(path, error) > MAXIMUM_FILE_SIZE) {
    throw ERRORS.runtimeError("file is larger than " + std::to_string(MAXIMUM_FILE_SIZE) +
                              " bytes: \"" + path + "\"");
  }
  std::ifstream stream(path);
  if (stream.fail()) {
    throw ERRORS.runtimeError("file not found: \"" + path + "\"");
  }
  // Lines are joined without their line ends, so the XML parser never sees a newline.
  std::string buffer;
  for (std::string line; std::getline(stream, line);) {
    buffer += line;
  }
  if (buffer.empty()) {
    throw ERRORS.runtimeError("file is empty: \"" + path + "\"");
  }
  return parse(buffer.data(), buffer.size(), path);
}

std::unique_ptr<AnnotationRoot> XmlAnnotationsParser::parse(const char* data, std::size_t size,
                                                            const std::string& name) const {
  const SilencedThreadErrors silenced;
  std::string reason;
  Document document = readDocument(data, size, reason);
  if (!document) {
    throw ERRORS.runtimeError("File could not be read: " + name + reason);
  }
  if (validate) {
    xmlSchemaValidCtxt* context = xmlSchemaNewValidCtxt(schema->compiled);
    if (context == nullptr) {
      throw ERRORS.runtimeError("bad allocation xmlSchemaNewValidCtxt");
    }
    xmlSchemaSetValidStructuredErrors(context, ignoreError, nullptr);
    const int outcome = xmlSchemaValidateDoc(context, document.get());
    xmlSchemaFreeValidCtxt(context);
    if (outcome != 0) {
      throw ERRORS.runtimeError("File does not validate: " + name);
    }
  }
  auto root = std::make_unique<AnnotationRoot>();
  if (const xmlNode* rootElement = xmlDocGetRootElement(document.get())) {
    // Thresholds are read as independent::strtof reads them, through one reader per document.
    independent::PointDecimalFloatReader numbers;
    appendChildNodes(rootElement, root->children, numbers);
  }
  document.reset();
  checkCrossReferences(*root);
  return root;
}

tagging::AnnotationMap loadTagsFromXml(const std::string& path) {
  const XmlAnnotationsParser parser(true);
  return tagging::AnnotationMap(parser.parse(path));
}

}  // namespace vyr::algorithms::utility
