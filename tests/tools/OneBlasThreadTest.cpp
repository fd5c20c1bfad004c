// The program's default of one OpenBLAS thread, linked into this test program as into `vyr`:
// the test runs this program again under a chosen environment, where it starts as `vyr` does,
// and reads the thread count that OpenBLAS took when it was loaded.

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "OneBlasThread.hpp"

extern char** environ;

namespace {

constexpr const char* PRINT_THREADS = "--print-blas-threads";

// The count OpenBLAS runs with; -1 when the BLAS loaded is not OpenBLAS.
int blasThreads() {
  using Count = int (*)();
  const auto count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  return count ? count() : -1;
}

// This program's environment without the variables OpenBLAS reads, and with `added`.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    if (text.rfind("OPENBLAS_NUM_THREADS=", 0) != 0 && text.rfind("GOTO_NUM_THREADS=", 0) != 0 &&
        text.rfind("OMP_NUM_THREADS=", 0) != 0) {
      environment.push_back(text);
    }
  }
  environment.insert(environment.end(), added.begin(), added.end());
  return environment;
}

// The count this program, started afresh under `added`, prints; -2 when it fails.
int blasThreadsOfAChildWith(const std::vector<std::string>& added) {
  std::vector<std::string> environment = environmentWith(added);
  std::vector<char*> environmentPointers;
  for (std::string& entry : environment) {
    environmentPointers.push_back(entry.data());
  }
  environmentPointers.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    return -2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::string program = "/proc/self/exe";
  std::string argument = PRINT_THREADS;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments,
                                  environmentPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string output;
  char buffer[64];
  for (ssize_t got = 0; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || output.empty()) {
    return -2;
  }
  return std::stoi(output);
}

struct BlasThreadCase {
  const char* name;
  std::vector<std::string> environment;
  int threads;
};

class OneBlasThread : public testing::TestWithParam<BlasThreadCase> {};

// Two threads where the user asks for more than one: OpenBLAS takes at most the cores, and a
// test machine may have only two.
INSTANTIATE_TEST_SUITE_P(
    Environments, OneBlasThread,
    testing::Values(BlasThreadCase{"unset", {}, 1},
                    BlasThreadCase{"OpenBlasCount", {"OPENBLAS_NUM_THREADS=2"}, 2},
                    BlasThreadCase{"GotoCount", {"GOTO_NUM_THREADS=2"}, 2},
                    BlasThreadCase{"OpenMpCount", {"OMP_NUM_THREADS=2"}, 2}),
    [](const testing::TestParamInfo<BlasThreadCase>& info) { return info.param.name; });

TEST_P(OneBlasThread, TakesOneThreadUnlessTheUserChoseACount) {
  if (blasThreads() == -1) {
    GTEST_SKIP() << "the BLAS loaded is not OpenBLAS";
  }
  EXPECT_EQ(blasThreadsOfAChildWith(GetParam().environment), GetParam().threads);
}

}  // namespace

int main(int argc, char** argv) {
  // Linked so that OpenBLAS is loaded at start through OpenCV's core library, as in `vyr`.
  cv::setNumThreads(1);
  if (argc == 2 && std::strcmp(argv[1], PRINT_THREADS) == 0) {
    vyr::host::restartWithOneBlasThread(argv);
    std::printf("%d\n", blasThreads());
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
