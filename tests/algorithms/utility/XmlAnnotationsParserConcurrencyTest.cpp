/*
 * Several threads share one const validating parser and alternate between a valid file and an
 * invalid buffer, so that state leaking between calls can show up as a wrong tree or a missing
 * exception.
 */
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

namespace {

using vyr::algorithms::tagging::AnnotationMap;
using vyr::algorithms::utility::XmlAnnotationsParser;

// Flattens a map into one string that compares in a single step; the separator keeps neighbouring
// names from running together.
std::string nodeNames(const AnnotationMap& map) {
  std::string names;
  for (const auto* node : map.getAllNodes()) {
    names += node->name + "|";
  }
  return names;
}

TEST(XmlAnnotationsParserConcurrency, OneValidatingParserServesSeveralThreads) {
  const std::string path = VYR_SOURCE_DIR "/data/ExampleTags.xml";
  const XmlAnnotationsParser parser(true);
  // The reference is taken before any thread starts, from the same parser.
  const std::string expected = nodeNames(AnnotationMap(parser.parse(path)));
  const std::string invalid =
      "<root xmlns=\"https://vyr.example.org/schemas/tagging/Annotations\"><leaf/></root>";

  constexpr int threadCount = 8;
  constexpr int rounds = 25;
  // Threads only count, and the expectations run once after the joins.
  std::atomic<int> wrongTrees{0};
  std::atomic<int> missedFailures{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < threadCount; ++thread) {
    threads.emplace_back([&] {
      for (int round = 0; round < rounds; ++round) {
        if (nodeNames(AnnotationMap(parser.parse(path))) != expected) {
          ++wrongTrees;
        }
        // Mixing failures in lets an error in one thread overlap with a successful parse in
        // another.
        try {
          parser.parse(invalid.data(), invalid.size(), "invalid");
          ++missedFailures;
        } catch (const std::runtime_error&) {
          // expected: the leaf lacks its required name
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrongTrees.load(), 0);
  EXPECT_EQ(missedFailures.load(), 0);
}

}  // namespace
