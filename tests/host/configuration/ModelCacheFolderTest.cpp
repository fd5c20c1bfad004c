/*
 * Checks how the folder for compiled networks is chosen and prepared. The choice is tested by
 * passing the two environment values as plain arguments, so the test sets no environment variable.
 * The preparation is tested on real paths in a temporary folder, where an empty path is the answer
 * for one that cannot be used.
 */
#include "configuration/ModelCacheFolder.hpp"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

TEST(ModelCacheFolder, LiesUnderXdgCacheHomeElseUnderTheHomeFoldersCache) {
  const struct {
    const char* xdgCacheHome;
    const char* home;
    std::filesystem::path expected;
  } cases[] = {
      {"/x/cache", "/home/u", "/x/cache/vyr/compiled-networks"},
      {nullptr, "/home/u", "/home/u/.cache/vyr/compiled-networks"},
      // A relative or empty XDG_CACHE_HOME is to be ignored.
      {"relative", "/home/u", "/home/u/.cache/vyr/compiled-networks"},
      {"", "/home/u", "/home/u/.cache/vyr/compiled-networks"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    // A null pointer must not be streamed as a C string, so an unset variable is printed as a
    // placeholder.
    EXPECT_EQ(modelCacheFolderFor(c.xdgCacheHome, c.home), c.expected)
        << (c.xdgCacheHome ? c.xdgCacheHome : "(unset)");
  }
}

TEST(ModelCacheFolder, IsCreatedWhenMissingAndDroppedWhenItCannotBeUsed) {
  const test::TemporaryFolder folder;
  const auto made = folder.get() / "a/b/cache";
  EXPECT_EQ(usableModelCacheFolder(made), made);
  EXPECT_TRUE(std::filesystem::is_directory(made));

  std::ofstream(folder.get() / "file") << "not a folder";
  EXPECT_EQ(usableModelCacheFolder(folder.get() / "file"), "");
  // The parent is a regular file, so no folder can be created below it.
  EXPECT_EQ(usableModelCacheFolder(folder.get() / "file/cache"), "");
  EXPECT_EQ(usableModelCacheFolder(""), "");
  // Root may write anywhere, so a read-only folder is tried only for others.
  if (geteuid() != 0) {
    const auto locked = folder.get() / "locked";
    std::filesystem::create_directory(locked);
    // The folder exists and can be entered, which leaves the missing write permission as the
    // reason to drop it.
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(usableModelCacheFolder(locked), "");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace vyr::host
