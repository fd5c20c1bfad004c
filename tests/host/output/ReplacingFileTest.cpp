/*
 * Checks on real folders how a file is replaced and how stray temporaries are cleared.
 * ReplacingFile collects writes in a temporary file beside the target; replaceTarget puts it in
 * the target's place, and destruction without that call discards it. removeLeftoverTemporaries
 * goes by the process id inside the names, so its test needs one id that is dead and one that is
 * alive.
 */
#include "output/ReplacingFile.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.hpp"

namespace vyr::host {
namespace {

using test::TemporaryFolder;

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no set order, so they are sorted to compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The id of a process that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = fork();
  if (child == 0) {
    // _exit skips the exit handlers and stream flushing inherited from the test process, which the
    // child must not run a second time.
    _exit(0);
  }
  // Until it is waited for, an ended child keeps its id as a zombie and would still look like an
  // existing process.
  waitpid(child, nullptr, 0);
  return child;
}

TEST(ReplacingFile, TheTargetIsTheOldFileUntilTheNewOneIsComplete) {
  const TemporaryFolder folder;
  const std::filesystem::path target = folder.get() / "page.html";
  std::ofstream(target) << "old";
  {
    ReplacingFile replacement(target);
    replacement.write("new ");
    replacement.write("page");
    EXPECT_EQ(fileText(target), "old");
    // page.html and the temporary file beside it.
    EXPECT_EQ(folderEntries(folder.get()).size(), 2U);
    replacement.replaceTarget();
  }
  EXPECT_EQ(fileText(target), "new page");
  EXPECT_EQ(folderEntries(folder.get()), std::vector<std::string>{"page.html"});
  {
    ReplacingFile abandoned(target);
    abandoned.write("never placed");
  }
  EXPECT_EQ(fileText(target), "new page");
  EXPECT_EQ(folderEntries(folder.get()), std::vector<std::string>{"page.html"});
}

TEST(ReplacingFile, RemovesTheTemporariesOfEndedProcessesOnly) {
  const TemporaryFolder folder;
  const std::string ended = std::to_string(endedProcess());
  const std::string running = std::to_string(getpid());
  // Each name that is kept breaks one condition: .b carries a living process's id, .c has x where
  // the id belongs, d.xmp lacks the leading dot and a.xmp has no temporary's suffix.
  for (const std::string& name : std::vector<std::string>{
           ".a.xmp.vyr-" + ended + "-0-17", ".report.html.vyr-" + ended + "-3-5",
           ".b.xmp.vyr-" + running + "-0-17", ".c.xmp.vyr-x-0-1", "d.xmp.vyr-" + ended + "-0-1",
           "a.xmp"}) {
    std::ofstream(folder.get() / name) << "";
  }
  removeLeftoverTemporaries(folder.get());
  EXPECT_EQ(folderEntries(folder.get()),
            (std::vector<std::string>{".b.xmp.vyr-" + running + "-0-17", ".c.xmp.vyr-x-0-1",
                                      "a.xmp", "d.xmp.vyr-" + ended + "-0-1"}));
}

TEST(ReplacingFile, AFolderThatCannotTakeTheTemporaryFileIsNamed) {
  const TemporaryFolder folder;
  try {
    ReplacingFile replacement(folder.get() / "missing" / "page.html");
    ADD_FAILURE() << "created a file in a missing folder";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot create a temporary file in " +
                                             (folder.get() / "missing").string() +
                                             ": No such file or directory");
  }
}

}  // namespace
}  // namespace vyr::host
