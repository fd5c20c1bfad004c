/*
 * Tests the identity text that tells whether stored ratings still fit the configuration they were
 * made with. The fixture writes small placeholder files and a JSON configuration into a temporary
 * folder, reads it back and derives the identity. The tests then change one setting or cause list
 * at a time and compare identities: equal where the ratings would be the same, different where
 * they would change. Since cause lists are read from disk, the order of writing a list and taking
 * an identity matters.
 */
#include "store/RaterIdentity.hpp"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "configuration/CauseList.hpp"
#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

using nlohmann::json;

// A configuration of the Haar detector over one network file, the smallest that reads.
class RaterIdentityFiles : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"q.xml", "q.bin", "tags.xml", "cascade.xml"}) {
      // Each file holds its own name, so no two of them have the same content.
      std::ofstream(folder.get() / name) << name;
    }
  }

  json configuration() const {
    json network = {{"engine", "intel"},  {"description", "q.xml"},
                    {"weights", "q.bin"}, {"inputWidth", 24},
                    {"inputHeight", 16},  {"layerUsedByTagger", "quality"}};
    // Copied before the name is set, so the two networks share their files and differ in name and
    // in the input size, 24 x 16 against 16 x 24.
    json portrait = network;
    network["name"] = "landscape";
    portrait["name"] = "portrait";
    portrait["inputWidth"] = 16;
    portrait["inputHeight"] = 24;
    return {{"networks", {network, portrait}},
            {"landscapeNetwork", "landscape"},
            {"portraitNetwork", "portrait"},
            {"tagDefinitions", "tags.xml"},
            {"entireImageSegmenter", "whole"},
            {"faceSegmenter", "faces"},
            {"faceDetector", "haar"},
            {"faceCascade", "cascade.xml"},
            {"lowQuality", {{"threshold", 0.3}, {"tagIndex", 1}}},
            {"highQuality", {{"threshold", 0.7}, {"tagIndex", 2}}}};
  }

  std::string identityOf(const json& document) const {
    const auto file = folder.get() / "host.json";
    // The temporary stream is closed at the end of this statement, so the whole document is on
    // disk before it is read. The same path is used each time, so the path cannot make two
    // identities differ.
    std::ofstream(file) << document.dump();
    return raterIdentity(readHostConfiguration(file), true);
  }

  void writeList(float threshold) const {
    // The list belongs to q.xml, which the landscape and portrait networks share, so one list
    // serves both.
    std::ofstream(causeListFileOf(folder.get() / "q.xml"))
        << json{{"layer", "causes"},
                {"causes", {{{"name", "blur"}, {"tagIndex", 4}, {"threshold", threshold}}}}};
  }

  test::TemporaryFolder folder;
};

// A store written under a configuration that named the causes itself is still current once the
// same causes come from the network's list, and a changed list rates everything again.
TEST_F(RaterIdentityFiles, TheCausesCountAlikeWhereverTheyAreStated) {
  json named = configuration();
  // The same cause as the list file gives, but under tags and with its keys in another order;
  // neither may affect the identity.
  named["causes"] = {{"layer", "causes"},
                     {"tags", {{{"name", "blur"}, {"threshold", 0.25}, {"tagIndex", 4}}}}};
  const std::string beforeTheList = identityOf(named);
  // Must be taken before the list is written: afterwards the same configuration picks up its
  // causes from the file.
  const std::string withoutCauses = identityOf(configuration());
  writeList(0.25F);
  EXPECT_EQ(identityOf(configuration()), beforeTheList);
  EXPECT_NE(withoutCauses, beforeTheList);
  // The configuration is unchanged here; only the list's threshold moves from 0.25 to 0.5, and
  // that alone must give another identity.
  writeList(0.5F);
  EXPECT_NE(identityOf(configuration()), beforeTheList);
}

// Every setting of the detail view that changes a rating keys the stored ratings: its share, its
// windows, its out-of-focus tag and its own cause thresholds.
TEST_F(RaterIdentityFiles, TheDetailViewsSettingsArePartOfTheIdentity) {
  writeList(0.25F);
  for (const char* name : {"d.xml", "d.bin"}) {
    std::ofstream(folder.get() / name) << name;
  }
  const auto writeDetailList = [this](float threshold) {
    std::ofstream(causeListFileOf(folder.get() / "d.xml"))
        << json{{"layer", "causes"},
                {"causes", {{{"name", "blur"}, {"tagIndex", 4}, {"threshold", threshold}}}}};
  };
  const json base = [this] {
    json document = configuration();
    document["detailNetwork"] = {
        {"description", "d.xml"}, {"weights", "d.bin"}, {"share", 0.5}, {"windows", 3}};
    return document;
  }();
  // Taken while d.xml has no list of its own, so that adding one can be seen to change the
  // identity.
  const std::string withoutList = identityOf(base);
  writeDetailList(0.25F);
  const std::string reference = identityOf(base);
  EXPECT_NE(reference, withoutList);
  EXPECT_NE(identityOf(configuration()), reference);
  for (const auto& [key, value] : std::vector<std::pair<std::string, json>>{
           {"share", 0.25}, {"windows", 1}, {"outOfFocus", {{"tagIndex", 10}}}}) {
    // Each turn starts from a fresh copy of the base, so a differing identity is due to this one
    // key.
    json document = base;
    document["detailNetwork"][key] = value;
    EXPECT_NE(identityOf(document), reference) << key;
  }
  writeDetailList(1.5F);
  EXPECT_NE(identityOf(base), reference);
  // With the old threshold back, the identity returns too: it follows the content of the list, not
  // the fact that the file was written again.
  writeDetailList(0.25F);
  EXPECT_EQ(identityOf(base), reference);
}

}  // namespace
}  // namespace vyr::host
