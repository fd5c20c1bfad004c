/*
 * Checks which files findImageFiles and discoverImageFiles return for a list of named paths, and
 * in which order. The tests build small trees of empty files in a temporary folder and compare the
 * returned paths as whole lists, so a wrong order or a lost duplicate fails as well as a wrong
 * file. The tests of discoverImageFiles also compare the entries left out and their reasons, which
 * skippedOf turns into plain pairs. Two tests take all rights from a folder and give them back
 * before they end.
 */
#include "decode/ImageFileDiscovery.hpp"

#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

using std::filesystem::path;

// The parent folders come first because a stream creates a file but no folder. The temporary
// stream closes at once and leaves an empty file, so an expected image can only be told by its
// name.
void touch(const path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream{file};
}

TEST(ImageFileDiscovery, WalksFoldersRecursivelyInNameOrderAndKeepsOnlyImageExtensions) {
  const test::TemporaryFolder folder;
  const path album = folder.get() / "album";
  for (const char* name : {"b.jpg", "a.PNG", "notes.txt", "c.webp", "sub/d.tif", "sub/e.JPEG",
                           "sub/deeper/f.tiff", "sub/raw.cr2", "zz/g.jpe"}) {
    touch(album / name);
  }
  // A folder's files stand where the folder's own name sorts among its neighbours: "deeper" falls
  // between "d.tif" and "e.JPEG", so its file comes between them. Extensions match in either case.
  const std::vector<path> expected = {album / "a.PNG",
                                      album / "b.jpg",
                                      album / "c.webp",
                                      album / "sub/d.tif",
                                      album / "sub/deeper/f.tiff",
                                      album / "sub/e.JPEG",
                                      album / "sub/raw.cr2",
                                      album / "zz/g.jpe"};
  EXPECT_EQ(findImageFiles({album}), expected);
}

TEST(ImageFileDiscovery, KeepsTheOrderOfTheInputsAndNamedFilesWhateverTheirName) {
  const test::TemporaryFolder folder;
  touch(folder.get() / "album/x.jpg");
  touch(folder.get() / "late.png");
  touch(folder.get() / "readme.txt");
  // The folder is replaced by its image in place, while a text file, a missing file and a repeated
  // file all stay because they were named.
  const std::vector<path> inputs = {folder.get() / "late.png", folder.get() / "album",
                                    folder.get() / "readme.txt", folder.get() / "missing.jpg",
                                    folder.get() / "late.png"};
  const std::vector<path> expected = {folder.get() / "late.png", folder.get() / "album/x.jpg",
                                      folder.get() / "readme.txt", folder.get() / "missing.jpg",
                                      folder.get() / "late.png"};
  EXPECT_EQ(findImageFiles(inputs), expected);
}

TEST(ImageFileDiscovery, FindsNothingInAFolderWithoutImages) {
  const test::TemporaryFolder folder;
  touch(folder.get() / "a.txt");
  std::filesystem::create_directory(folder.get() / "empty");
  EXPECT_TRUE(findImageFiles({folder.get()}).empty());
}

TEST(ImageFileDiscovery, KeepsAnImageEntryWhoseStatusCannotBeReadAndGoesOn) {
  const test::TemporaryFolder folder;
  touch(folder.get() / "a.jpg");
  // A link to itself makes every status query fail with too many levels of links, so only the name
  // is left to judge by: "loop.jpg" stays, "loop.txt" goes.
  std::filesystem::create_symlink("loop.jpg", folder.get() / "loop.jpg");
  std::filesystem::create_symlink("loop.txt", folder.get() / "loop.txt");
  touch(folder.get() / "z.jpg");
  const std::vector<path> expected = {folder.get() / "a.jpg", folder.get() / "loop.jpg",
                                      folder.get() / "z.jpg"};
  EXPECT_EQ(findImageFiles({folder.get()}), expected);
  // The second path leads through the looping link, so it cannot be resolved either; both come
  // back unchanged because they were named.
  const std::vector<path> named = {folder.get() / "loop.jpg", folder.get() / "loop.jpg/x.jpg"};
  EXPECT_EQ(findImageFiles(named), named);
}

TEST(ImageFileDiscovery, KeepsANamedFileUnderAFolderThatCannotBeSearched) {
  // Permission bits do not hold the superuser back, so the folder would not be locked at all.
  if (geteuid() == 0) {
    GTEST_SKIP() << "the superuser searches every folder";
  }
  const test::TemporaryFolder folder;
  touch(folder.get() / "locked/a.jpg");
  std::filesystem::permissions(folder.get() / "locked", std::filesystem::perms::none);
  // Without search permission on the folder, the status of the file in it cannot be read. The
  // folder's own status can, but its entries cannot be listed; both paths are kept.
  const std::vector<path> named = {folder.get() / "locked/a.jpg", folder.get() / "locked"};
  EXPECT_EQ(findImageFiles(named), named);
  // Deleting the file inside needs write and search rights on its folder. EXPECT_EQ goes on after
  // a failure, so this line is reached even then.
  std::filesystem::permissions(folder.get() / "locked", std::filesystem::perms::owner_all);
}

TEST(ImageFileDiscovery, KeepsAnUnreadableSubfolderAsAnEntryAndGoesOn) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "the superuser reads every folder";
  }
  const test::TemporaryFolder folder;
  touch(folder.get() / "a.jpg");
  touch(folder.get() / "locked/b.jpg");
  touch(folder.get() / "z.jpg");
  std::filesystem::permissions(folder.get() / "locked", std::filesystem::perms::none);
  // "locked" has no image extension, yet it keeps its place in name order, standing for contents
  // that could not be listed.
  const std::vector<path> expected = {folder.get() / "a.jpg", folder.get() / "locked",
                                      folder.get() / "z.jpg"};
  EXPECT_EQ(findImageFiles({folder.get()}), expected);
  std::filesystem::permissions(folder.get() / "locked", std::filesystem::perms::owner_all);
}

// Keeps the order of the skipped entries and spells each reason as text, so that one comparison
// covers path, reason and order.
std::vector<std::pair<path, std::string>> skippedOf(const DiscoveredFiles& found) {
  std::vector<std::pair<path, std::string>> skipped;
  for (const SkippedFile& file : found.skipped) {
    skipped.emplace_back(file.path, std::string(skipReasonName(file.reason)));
  }
  return skipped;
}

TEST(ImageFileDiscovery, SkipsHiddenEntriesUnlessAskedAndSaysWhatItSkipped) {
  const test::TemporaryFolder folder;
  const path album = folder.get() / "album";
  for (const char* name :
       {"a.jpg", ".hidden.jpg", ".thumbnails/b.png", ".git/c.jpg", "notes.txt", "d.xmp"}) {
    touch(album / name);
  }
  const DiscoveredFiles byDefault = discoverImageFiles({album});
  EXPECT_EQ(byDefault.images, std::vector<path>{album / "a.jpg"});
  // A hidden folder is listed once, without the files in it, and a hidden image counts as hidden.
  // Names that start with a dot sort before letters.
  const std::vector<std::pair<path, std::string>> expected = {
      {album / ".git", "hidden"},
      {album / ".hidden.jpg", "hidden"},
      {album / ".thumbnails", "hidden"},
      {album / "d.xmp", "not an image"},
      {album / "notes.txt", "not an image"}};
  EXPECT_EQ(skippedOf(byDefault), expected);

  const DiscoveredFiles included = discoverImageFiles({album}, {true});
  const std::vector<path> all = {album / ".git/c.jpg", album / ".hidden.jpg",
                                 album / ".thumbnails/b.png", album / "a.jpg"};
  EXPECT_EQ(included.images, all);
  // A hidden file named on its own is rated.
  EXPECT_EQ(discoverImageFiles({album / ".hidden.jpg"}).images,
            std::vector<path>{album / ".hidden.jpg"});
}

TEST(ImageFileDiscovery, FollowsLinksToFoldersOnceAndEndsLinkLoops) {
  const test::TemporaryFolder folder;
  const path album = folder.get() / "album";
  touch(album / "a.jpg");
  touch(folder.get() / "elsewhere/b.jpg");
  std::filesystem::create_directory_symlink(folder.get() / "elsewhere", album / "linked");
  std::filesystem::create_directory_symlink(folder.get() / "elsewhere", album / "linked-again");
  // Made through "linked", this link really lies in "elsewhere" and leads back to the album, which
  // closes a loop.
  std::filesystem::create_directory_symlink(album, album / "linked/up");

  const DiscoveredFiles found = discoverImageFiles({album});

  // "linked" sorts before "linked-again" and so is the one that gives "elsewhere" its path; the
  // second link to the same folder is skipped.
  const std::vector<path> images = {album / "a.jpg", album / "linked/b.jpg"};
  EXPECT_EQ(found.images, images);
  const std::vector<std::pair<path, std::string>> skipped = {
      {album / "linked/up", "already included"}, {album / "linked-again", "already included"}};
  EXPECT_EQ(skippedOf(found), skipped);
}

}  // namespace
}  // namespace vyr::host
