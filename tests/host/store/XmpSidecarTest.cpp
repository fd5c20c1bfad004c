/*
 * Checks what writeSidecar() puts into an XMP sidecar and, above all, what it leaves alone when
 * one exists already. Most tests prepare a sidecar as another program would, write a rating into
 * it, and read the result back with ExifTool, so the reading does not depend on the code that
 * wrote it. The recurring rule is ownership: keywords, stars and labels that the host wrote may
 * change with a new rating, while those of the user stay. Failing writes must leave the folder and
 * the old bytes as they were. Two smaller suites cover the sidecar's name and the score bands.
 */
#include "store/XmpSidecar.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TemporaryFolder.hpp"
#include "tools/ExifTool.hpp"

namespace vyr::host {
namespace {

using nlohmann::json;
using test::readXmp;
using test::TemporaryFolder;

// Keyword paths run from root to leaf. The tests expect them joined with "|" in one field and "/"
// in another, and expect the leaf alone in the flat subject list.
const std::vector<std::string> SCORE_PATH = {"Photo assessment", "Technical quality",
                                             "Quality score"};
const std::vector<std::string> LOW_PATH = {"Photo assessment", "Technical quality",
                                           "Low technical quality"};
const std::vector<std::string> HIGH_PATH = {"Photo assessment", "Technical quality",
                                            "High technical quality"};

// The network and time are fixed and there is no label, so two ratings made here differ only in
// score, keywords and stars.
SidecarRating rating(float score, std::vector<std::vector<std::string>> paths, int stars) {
  return {score, std::move(paths), SidecarMarks{stars, std::nullopt},
          "0123456789abcdef0123456789abcdef", "2026-12-24T03:00:00Z"};
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Sorted because a directory iterator promises no order.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class XmpSidecar : public testing::Test {
 protected:
  // One toolkit serves the whole suite, while the folder is new for each test. The SidecarPath and
  // StarRating tests belong to other suites and run without it.
  static void SetUpTestSuite() { toolkit = new XmpToolkit(); }
  static void TearDownTestSuite() { delete toolkit; }

  std::filesystem::path sidecar() const { return folder.get() / "photo.jpg.xmp"; }

  static XmpToolkit* toolkit;
  TemporaryFolder folder;
};

XmpToolkit* XmpSidecar::toolkit = nullptr;

// Only the last extension is replaced, so a.b.tif becomes a.b.xmp, and a name without an extension
// simply gains one. Appending keeps the image's own extension, so IMG_1.JPG and IMG_1.tif would
// not share a sidecar.
TEST(SidecarPath, FollowsTheNamingConvention) {
  const struct {
    const char* image;
    SidecarNaming naming;
    const char* sidecar;
  } cases[] = {
      {"/p/IMG_1.JPG", SidecarNaming::APPENDED_EXTENSION, "/p/IMG_1.JPG.xmp"},
      {"/p/IMG_1.JPG", SidecarNaming::REPLACED_EXTENSION, "/p/IMG_1.xmp"},
      {"/p/a.b.tif", SidecarNaming::REPLACED_EXTENSION, "/p/a.b.xmp"},
      {"/p/noextension", SidecarNaming::REPLACED_EXTENSION, "/p/noextension.xmp"},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(sidecarPath(example.image, example.naming), std::filesystem::path(example.sidecar))
        << example.image;
  }
}

// Each band includes its lower edge: 0.19 gives one star and 0.2 gives two. With a reject limit of
// 0.1, a score of 0.05 gives -1, while 0.1 itself is still one star.
TEST(StarRating, FollowsTheBandsOfTheScore) {
  const StarRatingBands defaults;
  StarRatingBands withReject;
  withReject.rejectBelow = 0.1F;
  const struct {
    float score;
    const StarRatingBands& bands;
    int stars;
  } cases[] = {
      {0.0F, defaults, 1},     {0.19F, defaults, 1},  {0.2F, defaults, 2},
      {0.59F, defaults, 3},    {0.8F, defaults, 5},   {1.0F, defaults, 5},
      {0.05F, withReject, -1}, {0.1F, withReject, 1}, {0.45F, withReject, 3},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(starRatingFor(example.score, example.bands), example.stars) << example.score;
  }
}

TEST_F(XmpSidecar, NewSidecarHoldsTheKeywordsTheStarRatingAndTheHostsRecord) {
  writeSidecar(sidecar(), rating(0.21F, {SCORE_PATH, LOW_PATH}, 1), false);

  const json read = readXmp(sidecar());
  EXPECT_EQ(read["XMP-lr:HierarchicalSubject"],
            json({"Photo assessment|Technical quality|Quality score",
                  "Photo assessment|Technical quality|Low technical quality"}));
  EXPECT_EQ(read["XMP-digiKam:TagsList"],
            json({"Photo assessment/Technical quality/Quality score",
                  "Photo assessment/Technical quality/Low technical quality"}));
  // The flat list takes only the last part of each path, for programs that do not read
  // hierarchical keywords.
  EXPECT_EQ(read["XMP-dc:Subject"], json({"Quality score", "Low technical quality"}));
  EXPECT_EQ(read["XMP-xmp:Rating"], 1);
  // The comparison is with the double 0.21, but the score was a float. Widened as it is, 0.21F
  // would read as about 0.20999999, so it must be written in its short decimal form.
  EXPECT_EQ(read["XMP-vyr:Score"], 0.21);
  EXPECT_EQ(read["XMP-vyr:Network"], "0123456789abcdef0123456789abcdef");
  // ExifTool shows dates with colons and a space; the sidecar was given 2026-12-24T03:00:00Z.
  EXPECT_EQ(read["XMP-vyr:RatedAt"], "2026:12:24 03:00:00Z");
  EXPECT_EQ(folderEntries(folder.get()), std::vector<std::string>{"photo.jpg.xmp"});
}

TEST_F(XmpSidecar, RejectedIsWrittenAsMinusOne) {
  writeSidecar(sidecar(), rating(0.05F, {SCORE_PATH, LOW_PATH}, -1), false);
  EXPECT_EQ(readXmp(sidecar())["XMP-xmp:Rating"], -1);
}

TEST_F(XmpSidecar, MergeKeepsWhatAnotherApplicationWroteAndItsStarRating) {
  test::writeOtherApplicationsSidecar(sidecar());
  // Taken before the merge, so the face regions can be compared as a whole without spelling them
  // out here.
  const json before = readXmp(sidecar());

  writeSidecar(sidecar(), rating(0.9F, {SCORE_PATH, HIGH_PATH}, 5), false);

  const json after = readXmp(sidecar());
  EXPECT_EQ(after["XMP-dc:Title"], "Eiffel Tower");
  EXPECT_EQ(after["XMP-mwg-rs:RegionInfo"], before["XMP-mwg-rs:RegionInfo"]);
  // The other application's 4 stays although the new rating has 5 stars, because the last argument
  // of writeSidecar() is false. Its keywords stay too, with the host's added after them.
  EXPECT_EQ(after["XMP-xmp:Rating"], 4);
  EXPECT_EQ(after["XMP-dc:Subject"], json({"holiday", "Quality score", "High technical quality"}));
  EXPECT_EQ(after["XMP-lr:HierarchicalSubject"],
            json({"Places|Paris", "Photo assessment|Technical quality|Quality score",
                  "Photo assessment|Technical quality|High technical quality"}));
  EXPECT_EQ(after["XMP-digiKam:TagsList"],
            json({"Places/Paris", "Photo assessment/Technical quality/Quality score",
                  "Photo assessment/Technical quality/High technical quality"}));
}

TEST_F(XmpSidecar, ReplacesTheUsersStarRatingOnlyWhenAsked) {
  test::writeOtherApplicationsSidecar(sidecar());
  writeSidecar(sidecar(), rating(0.9F, {SCORE_PATH, HIGH_PATH}, 5), true);
  EXPECT_EQ(readXmp(sidecar())["XMP-xmp:Rating"], 5);
}

TEST_F(XmpSidecar, RerateRemovesTheHostsStaleKeywordsAndKeepsTheUsers) {
  test::writeOtherApplicationsSidecar(sidecar());
  // An empty value makes ExifTool delete the tag. With the other application's stars gone, the
  // next write sets the host's own, which a later rating may then change. The overwrite option
  // stops ExifTool from leaving a copy of the original in the folder.
  test::runExifTool({"-q", "-overwrite_original", "-XMP-xmp:Rating=", sidecar().string()});
  writeSidecar(sidecar(), rating(0.1F, {SCORE_PATH, LOW_PATH}, 1), false);
  ASSERT_EQ(readXmp(sidecar())["XMP-xmp:Rating"], 1);

  writeSidecar(sidecar(), rating(0.8F, {SCORE_PATH, HIGH_PATH}, 5), false);

  const json read = readXmp(sidecar());
  // "Low technical quality" from the first write is gone and "holiday" remains, so removal goes by
  // what the host wrote, not by clearing the list.
  EXPECT_EQ(read["XMP-dc:Subject"], json({"holiday", "Quality score", "High technical quality"}));
  EXPECT_EQ(read["XMP-lr:HierarchicalSubject"],
            json({"Places|Paris", "Photo assessment|Technical quality|Quality score",
                  "Photo assessment|Technical quality|High technical quality"}));
  EXPECT_EQ(read["XMP-digiKam:TagsList"],
            json({"Places/Paris", "Photo assessment/Technical quality/Quality score",
                  "Photo assessment/Technical quality/High technical quality"}));
  EXPECT_EQ(read["XMP-xmp:Rating"], 5);  // the host's own rating follows the new score
  EXPECT_EQ(read["XMP-vyr:Score"], 0.8);
}

TEST_F(XmpSidecar, AStarRatingTheUserChangedAfterTheHostStaysOnRerating) {
  writeSidecar(sidecar(), rating(0.1F, {SCORE_PATH, LOW_PATH}, 1), false);
  // The sidecar now holds 3 where the host had written 1. That difference marks the rating as the
  // user's, so the 5 of the next write must not replace it.
  test::runExifTool({"-q", "-overwrite_original", "-XMP-xmp:Rating=3", sidecar().string()});
  writeSidecar(sidecar(), rating(0.8F, {SCORE_PATH, HIGH_PATH}, 5), false);
  EXPECT_EQ(readXmp(sidecar())["XMP-xmp:Rating"], 3);
}

// Score, keywords and stars are the same for each label, so only the label can cause a difference
// between two writes.
SidecarRating labelled(const std::optional<std::string>& label) {
  SidecarRating labelled = rating(0.8F, {HIGH_PATH}, 5);
  labelled.marks.label = label;
  return labelled;
}

TEST_F(XmpSidecar, WritesTheLabelAndTakesItAwayWhenTheFrameIsNoLongerThePick) {
  writeSidecar(sidecar(), labelled("Green"), false);
  EXPECT_EQ(readXmp(sidecar())["XMP-xmp:Label"], "Green");
  // The label in the sidecar is still the one the host wrote, so a rating without a label may
  // remove it.
  writeSidecar(sidecar(), labelled(std::nullopt), false);
  EXPECT_FALSE(readXmp(sidecar()).contains("XMP-xmp:Label"));
}

TEST_F(XmpSidecar, NeverReplacesNorRemovesALabelTheUserSet) {
  // No sidecar exists yet, and ExifTool creates one that holds just this label.
  test::runExifTool({"-q", "-XMP-xmp:Label=Red", sidecar().string()});
  writeSidecar(sidecar(), labelled("Green"), false);
  EXPECT_EQ(readXmp(sidecar())["XMP-xmp:Label"], "Red");
  // The flag is true here: it lets the host replace the user's stars, but not the user's label.
  writeSidecar(sidecar(), labelled(std::nullopt), true);
  EXPECT_EQ(readXmp(sidecar())["XMP-xmp:Label"], "Red");

  // Changed by the user after the host wrote its own.
  std::filesystem::remove(sidecar());
  writeSidecar(sidecar(), labelled("Green"), false);
  test::runExifTool({"-q", "-overwrite_original", "-XMP-xmp:Label=Blue", sidecar().string()});
  // Both directions are tried on the changed label: a rating without one must not remove Blue, and
  // a rating with one must not put Green back.
  writeSidecar(sidecar(), labelled(std::nullopt), false);
  writeSidecar(sidecar(), labelled("Green"), false);
  EXPECT_EQ(readXmp(sidecar())["XMP-xmp:Label"], "Blue");
}

TEST_F(XmpSidecar, ASidecarThatCannotBeParsedIsAnErrorAndStaysUntouched) {
  // The last input is well-formed XML that holds no XMP, so parsing without an error is not enough
  // to accept a file. The others are broken markup or plain text.
  for (const std::string broken :
       {"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF></x:xmpmeta>", "not XMP at all",
        "<?xml version=\"1.0\"?><a><b></a>",
        "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Photo"
        "</title></head><body><p>A page saved under the sidecar's name</p></body></html>\n"}) {
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before writeSidecar() reads it. Truncating clears the previous input.
    std::ofstream(sidecar(), std::ios::trunc) << broken;
    EXPECT_THROW(writeSidecar(sidecar(), rating(0.5F, {SCORE_PATH}, 3), false), std::runtime_error)
        << broken;
    EXPECT_EQ(fileText(sidecar()), broken);
    EXPECT_EQ(folderEntries(folder.get()), std::vector<std::string>{"photo.jpg.xmp"});
  }
}

// Some tools spread a packet's properties over several descriptions, and tools that merge
// packets leave them under different names of the resource; ExifTool reads them all.
TEST_F(XmpSidecar, MergesIntoAPacketOfSeveralDescriptions) {
  std::ofstream(sidecar()) << R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="photo.jpg" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Eiffel Tower</rdf:li></rdf:Alt></dc:title>
   <dc:subject><rdf:Bag><rdf:li>holiday</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description>
  <rdf:Description rdf:about='IMG_0042.CR2' xmlns:xmp="http://ns.adobe.com/xap/1.0/">
   <xmp:Rating>4</xmp:Rating>
  </rdf:Description>
  <rdf:Description rdf:about="photo.jpg" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    photoshop:City="Paris"/>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";
  // Makes sure that ExifTool sees the stars in the second description, as otherwise the check
  // after the merge would prove nothing.
  ASSERT_EQ(readXmp(sidecar())["XMP-xmp:Rating"], 4);

  writeSidecar(sidecar(), rating(0.9F, {SCORE_PATH, HIGH_PATH}, 5), false);

  const json after = readXmp(sidecar());
  EXPECT_EQ(after["XMP-dc:Title"], "Eiffel Tower");
  EXPECT_EQ(after["XMP-photoshop:City"], "Paris");
  // The 4 stands in a description with another resource name than the first. It must still count
  // as an existing rating, or the host would write its 5.
  EXPECT_EQ(after["XMP-xmp:Rating"], 4);
  EXPECT_EQ(after["XMP-dc:Subject"], json({"holiday", "Quality score", "High technical quality"}));
}

// A resource name of megabytes under the size limit: reading the names must not take a stack
// frame a character.
TEST_F(XmpSidecar, MergesDescriptionsWhoseResourceNameIsMegabytesLong) {
  // 2 << 20 is 2,097,152 characters, about half of the 4 MB that a sidecar may have, so the file
  // is large but has to be accepted.
  const std::string longName(2 << 20, 'x');
  std::ofstream(sidecar()) << R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=")" << longName << R"(" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:subject><rdf:Bag><rdf:li>holiday</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description>
  <rdf:Description rdf:about = 'other' xmlns:xmp="http://ns.adobe.com/xap/1.0/">
   <xmp:Rating>2</xmp:Rating>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";

  writeSidecar(sidecar(), rating(0.9F, {SCORE_PATH}, 5), false);

  const json after = readXmp(sidecar());
  // The 2 comes from the description named 'other', whose attribute has spaces around the equals
  // sign. Finding it shows that this spelling is read as well.
  EXPECT_EQ(after["XMP-xmp:Rating"], 2);
  EXPECT_EQ(after["XMP-dc:Subject"], json({"holiday", "Quality score"}));
}

TEST_F(XmpSidecar, ASidecarBeyondTheSizeLimitIsAnErrorAndStaysUntouched) {
  test::writeOtherApplicationsSidecar(sidecar());
  // XMP allows any amount of padding after the packet.
  std::filesystem::resize_file(sidecar(), std::filesystem::file_size(sidecar()));
  // 5 << 20 adds 5,242,880 spaces, which takes the file past 4 MB while it remains valid XMP. The
  // refusal can therefore only be about size, and the message is checked for that.
  std::ofstream(sidecar(), std::ios::app) << std::string(5 << 20, ' ');
  const std::string before = fileText(sidecar());
  try {
    writeSidecar(sidecar(), rating(0.5F, {SCORE_PATH}, 3), false);
    ADD_FAILURE() << "a sidecar of 5 MB was read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("is larger than the 4 MB"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(fileText(sidecar()), before);
}

TEST_F(XmpSidecar, AFailedWriteLeavesNoTemporaryFileBehind) {
  // A folder where the sidecar should be: the rename fails, whoever runs the test.
  std::filesystem::create_directory(sidecar());
  // The failure comes at the last step, when the new content has been written elsewhere and only
  // has to take the sidecar's name, so there is something to clean up.
  EXPECT_THROW(writeSidecar(sidecar(), rating(0.5F, {SCORE_PATH}, 3), false), std::runtime_error);
  EXPECT_EQ(folderEntries(folder.get()), std::vector<std::string>{"photo.jpg.xmp"});
  // The temporary file must not have been moved into the folder either.
  EXPECT_TRUE(std::filesystem::is_empty(sidecar()));
}

TEST_F(XmpSidecar, KeepsTheSidecarsPermissions) {
  test::writeOtherApplicationsSidecar(sidecar());
  std::filesystem::permissions(sidecar(), std::filesystem::perms(0640));
  // The new content arrives by renaming a temporary file over the sidecar, which would bring that
  // file's own permissions unless the old ones are carried over.
  writeSidecar(sidecar(), rating(0.5F, {SCORE_PATH}, 3), false);
  EXPECT_EQ(std::filesystem::status(sidecar()).permissions(), std::filesystem::perms(0640));
}

}  // namespace
}  // namespace vyr::host
