// Loading a tag definition file of 10,000 nodes, measured against libxml2 alone doing the XML
// part of the same job (compile the schema, parse, validate) on the same file in the same run,
// and assigning a score list of 20 pairs on the loaded map.

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>
#include <vyr/algorithms/utility/TagAssignment.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsSchema.hpp>

namespace {

using vyr::algorithms::tagging::AnnotationMap;
using vyr::algorithms::tagging::AnnotationResult;
using vyr::algorithms::utility::assignTags;
using vyr::algorithms::utility::loadTagsFromXml;
using vyr::algorithms::utility::SCHEMA;
using Clock = std::chrono::steady_clock;

constexpr int GROUPS = 1000;
constexpr int LEAVES_PER_GROUP = 9;
constexpr int NODES = GROUPS * (1 + LEAVES_PER_GROUP);

std::string leafName(int group, int leaf) {
  return "n" + std::to_string(group) + "_" + std::to_string(leaf);
}

// One group per softmax group; leaves carry indices and thresholds, some associate with or
// dismiss a neighbour. Every element on its own indented line, as files are written by hand.
std::string tagDefinitionText() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<root xmlns=\"https://vyr.example.org/schemas/tagging/Annotations\">\n";
  for (int group = 0; group < GROUPS; ++group) {
    text += "  <group name=\"g" + std::to_string(group) + "\" unassignable=\"true\">\n";
    for (int leaf = 0; leaf < LEAVES_PER_GROUP; ++leaf) {
      text += "    <leaf name=\"" + leafName(group, leaf) + "\" index=\"" +
              std::to_string(group * LEAVES_PER_GROUP + leaf) + "\" threshold=\"0.5\"" +
              " softmax-group=\"" + std::to_string(group) + "\"";
      if (leaf == 0) {
        text += "\n          associated=\"" + leafName(group, 1) + "\"";
      } else if (leaf == 1) {
        text += "\n          dismiss=\"" + leafName((group + 1) % GROUPS, 2) + "\"";
      }
      text += "/>\n";
    }
    text += "  </group>\n";
  }
  return text + "</root>\n";
}

class TagDefinitionFile {
 public:
  TagDefinitionFile() {
    std::random_device random;
    path = (std::filesystem::temp_directory_path() /
            ("vyr-bench-tags-" + std::to_string(random()) + ".xml"))
               .string();
    std::ofstream(path) << tagDefinitionText();
  }
  ~TagDefinitionFile() { std::filesystem::remove(path); }
  TagDefinitionFile(const TagDefinitionFile&) = delete;
  TagDefinitionFile& operator=(const TagDefinitionFile&) = delete;

  std::string path;
};

// The XML library's share of loading: compile the schema, read, parse and validate the file.
void parseAndValidateWithLibxml2(const std::string& path) {
  xmlSchemaParserCtxt* schemaContext =
      xmlSchemaNewMemParserCtxt(SCHEMA, static_cast<int>(std::strlen(SCHEMA)));
  xmlSchema* schema = xmlSchemaParse(schemaContext);
  xmlSchemaFreeParserCtxt(schemaContext);
  xmlDoc* document =
      xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET);
  xmlSchemaValidCtxt* validation = xmlSchemaNewValidCtxt(schema);
  const int outcome = xmlSchemaValidateDoc(validation, document);
  xmlSchemaFreeValidCtxt(validation);
  xmlFreeDoc(document);
  xmlSchemaFree(schema);
  if (outcome != 0) {
    throw std::runtime_error("benchmark document does not validate");
  }
}

double secondsBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

void LoadTagDefinitionFile(benchmark::State& state) {
  const TagDefinitionFile file;
  double ours = 0.0;
  double libxml2 = 0.0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    {
      AnnotationMap map = loadTagsFromXml(file.path);
      benchmark::DoNotOptimize(map);
    }
    const Clock::time_point loaded = Clock::now();
    parseAndValidateWithLibxml2(file.path);
    const Clock::time_point referenced = Clock::now();
    ours += secondsBetween(start, loaded);
    libxml2 += secondsBetween(loaded, referenced);
    state.SetIterationTime(secondsBetween(start, loaded));
  }
  const double perNode = 1e9 / static_cast<double>(state.iterations()) / NODES;
  state.counters["ns_per_node"] = ours * perNode;
  state.counters["libxml2_ns_per_node"] = libxml2 * perNode;
  // Our share of the load: the part of its time not spent in what libxml2 alone does.
  state.counters["our_share"] = (ours - libxml2) / ours;
}
BENCHMARK(LoadTagDefinitionFile)->UseManualTime()->Unit(benchmark::kMillisecond);

void AssignTwentyPairs(benchmark::State& state) {
  const TagDefinitionFile file;
  const AnnotationMap map = loadTagsFromXml(file.path);
  // Four softmax groups of five scored leaves each: competition, ancestors, associated tags
  // and dismissals all come into play.
  std::vector<std::pair<unsigned int, float>> scores;
  for (int group = 0; group < 4; ++group) {
    for (int leaf = 0; leaf < 5; ++leaf) {
      scores.emplace_back(group * LEAVES_PER_GROUP + leaf, 0.1F * static_cast<float>(leaf + 1));
    }
  }
  std::vector<AnnotationResult> annotations;
  for (auto _ : state) {
    annotations.clear();
    assignTags(scores, map, annotations);
    benchmark::DoNotOptimize(annotations.data());
  }
  state.counters["ns_per_pair"] = benchmark::Counter(
      static_cast<double>(scores.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(AssignTwentyPairs);

}  // namespace

BENCHMARK_MAIN();
