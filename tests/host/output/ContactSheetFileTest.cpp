/*
 * Drives a contact sheet through its life on a real disk: construction, thumbnails added, the page
 * written, destruction. Page and thumbnail folder appear under their final names only through
 * write, and a sheet destroyed without it leaves nothing behind. The constructor also clears up or
 * refuses what it finds beside the page. Each test works in its own temporary folder and compares
 * complete listings, so a stray temporary entry fails it.
 */
#include "output/ContactSheetFile.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

using std::filesystem::path;

// Sorted, because a directory iterator gives its entries in no specified order. Hidden names are
// listed too, which lets the tests see leftover working folders.
std::vector<std::string> namesIn(const path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Thumbnail greenThumbnail() {
  return makeThumbnail(cv::Mat(200, 300, CV_8UC3, cv::Scalar(10, 200, 30)));
}

TEST(ContactSheetFile, PutsThePageAndItsThumbnailsBesideItWhenComplete) {
  const test::TemporaryFolder folder;
  // A name that must be encoded in a URL: '#' would end its path.
  const path page = folder.get() / "cull #1.html";
  std::vector<ThumbnailLink> links;
  {
    ContactSheetFile file(page);
    links.push_back(file.addThumbnail(greenThumbnail()));
    links.push_back(file.addThumbnail(greenThumbnail()));
    // Before write neither final name exists, although two thumbnails have already been handed
    // over.
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_FALSE(std::filesystem::exists(thumbnailFolderOf(page)));
    file.write({}, {});
  }
  // The link is relative to the page and encoded for a URL, a space as %20 and '#' as %23, while
  // the folder on the disk keeps the plain name.
  EXPECT_EQ(links[0].url, "cull%20%231_files/000001.jpg");
  EXPECT_EQ(links[1].url, "cull%20%231_files/000002.jpg");
  EXPECT_EQ(links[0].size, cv::Size(300, 200));
  EXPECT_EQ(namesIn(folder.get()), (std::vector<std::string>{"cull #1.html", "cull #1_files"}));
  EXPECT_EQ(namesIn(thumbnailFolderOf(page)),
            (std::vector<std::string>{"000001.jpg", "000002.jpg"}));
  const cv::Mat thumbnail =
      cv::imread((thumbnailFolderOf(page) / "000001.jpg").string(), cv::IMREAD_COLOR);
  EXPECT_EQ(thumbnail.size(), cv::Size(300, 200));

  // The next run's thumbnails replace these.
  {
    ContactSheetFile file(page);
    // The second run adds no thumbnails, so the folder must end up empty but present; merging into
    // the old folder would leave the two earlier files.
    file.write({}, {});
  }
  EXPECT_EQ(namesIn(folder.get()), (std::vector<std::string>{"cull #1.html", "cull #1_files"}));
  EXPECT_TRUE(namesIn(thumbnailFolderOf(page)).empty());
}

TEST(ContactSheetFile, LeavesNothingWhenThePageIsNotWritten) {
  const test::TemporaryFolder folder;
  {
    ContactSheetFile file(folder.get() / "sheet.html");
    file.addThumbnail(greenThumbnail());
  }
  EXPECT_TRUE(namesIn(folder.get()).empty());
}

// A run killed while it wrote leaves a folder of thumbnails that the next run removes.
TEST(ContactSheetFile, RemovesTheThumbnailFolderOfAKilledRun) {
  const test::TemporaryFolder folder;
  // Obtains the number of a process that really existed and has ended. The child leaves through
  // _exit, so that it runs none of the exit handlers and flushes none of the buffers it inherited
  // from the test program.
  const pid_t child = fork();
  if (child == 0) {
    _exit(0);
  }
  // Until it is waited for, an ended child keeps its process number and would still seem to exist.
  waitpid(child, nullptr, 0);
  const path leftover = folder.get() / (".sheet_files.vyr-" + std::to_string(child) + "-a1B2c3");
  // Carries the number of the test itself, a process that is alive, so this folder must survive
  // while the other one is removed.
  const path running = folder.get() / (".sheet_files.vyr-" + std::to_string(getpid()) + "-old");
  for (const path& made : {leftover, running}) {
    std::filesystem::create_directory(made);
    std::ofstream(made / "000001.jpg") << "thumbnail";
  }
  {
    ContactSheetFile file(folder.get() / "sheet.html");
    file.write({}, {});
  }
  EXPECT_EQ(namesIn(folder.get()),
            (std::vector<std::string>{running.filename().string(), "sheet.html", "sheet_files"}));
}

// The thumbnail folder is replaced whole: a folder of the same name that holds anything else
// is the user's, and is refused before any photograph is rated.
TEST(ContactSheetFile, RefusesToReplaceAFolderThatHoldsAnythingButThumbnails) {
  const test::TemporaryFolder folder;
  const path page = folder.get() / "sheet.html";
  const path thumbnails = folder.get() / "sheet_files";
  std::filesystem::create_directory(thumbnails);
  std::ofstream(thumbnails / "000001.jpg") << "thumbnail";
  std::ofstream(thumbnails / "notes.txt") << "mine";
  // Written out instead of EXPECT_THROW, because the exact message is checked as well.
  try {
    ContactSheetFile file(page);
    FAIL() << "accepted a folder of other files";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write " + page.string() + ": " + thumbnails.string() +
                  " holds files other than a contact sheet's thumbnails");
  }
  // The refusal leaves both files as they were and adds no working folder next to them.
  EXPECT_EQ(namesIn(thumbnails), (std::vector<std::string>{"000001.jpg", "notes.txt"}));
  EXPECT_EQ(namesIn(folder.get()), std::vector<std::string>{"sheet_files"});

  std::filesystem::remove_all(thumbnails);
  std::ofstream(thumbnails) << "a file in the way";
  // The braces matter: with parentheses the statement would declare a variable called page instead
  // of constructing a sheet from the path.
  EXPECT_THROW(ContactSheetFile{page}, std::runtime_error);
  EXPECT_EQ(namesIn(folder.get()), std::vector<std::string>{"sheet_files"});
}

}  // namespace
}  // namespace vyr::host
