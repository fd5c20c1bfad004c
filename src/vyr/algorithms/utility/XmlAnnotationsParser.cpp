#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include <climits>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <libxml/parser.h>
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
  xmlSchema* compiled = xmlSchemaParse(context);
  xmlSchemaFreeParserCtxt(context);
  if (compiled == nullptr) {
    throw std::invalid_argument(std::string("Schema:\n") + SCHEMA + "\nis not valid");
  }
  schema = std::make_unique<CompiledSchema>(compiled);
}

std::unique_ptr<AnnotationRoot> XmlAnnotationsParser::parse(const std::string& path) const {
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
  // The XML library takes the length as an int; a longer document could not be read whole.
  Document document(
      size > static_cast<std::size_t>(INT_MAX)
          ? nullptr
          : xmlReadMemory(data, static_cast<int>(size), nullptr, nullptr, PARSE_OPTIONS));
  if (!document) {
    throw ERRORS.runtimeError("File could not be read: " + name);
  }
  if (validate) {
    xmlSchemaValidCtxt* context = xmlSchemaNewValidCtxt(schema->compiled);
    if (context == nullptr) {
      throw ERRORS.runtimeError("bad allocation xmlSchemaNewValidCtxt");
    }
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
