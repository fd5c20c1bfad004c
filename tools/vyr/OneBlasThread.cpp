#include "OneBlasThread.hpp"

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace vyr::host {

// OpenBLAS, which Debian's OpenCV core library loads through LAPACK, starts a thread per core
// when it is loaded, before main runs, and each of them spins for about a tenth of a second:
// over a second of processor time on 15 cores for a run over one photograph, taken from the
// workers on a loaded machine. The program's workers are its parallelism and it runs no BLAS
// work worth sharing out. OpenBLAS reads its count from the environment once, in its
// initialiser, and the C library sets the environment up again after any earlier code of the
// program could change it, so the count only takes in a process started with it: the program
// starts again at once, while OpenBLAS's threads have barely begun, and they end with the
// process they were started in.
void restartWithOneBlasThread(char** argv) {
  // The variables OpenBLAS reads, in its order: a user's choice in any of them stands.
  for (const char* variable : {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"}) {
    if (std::getenv(variable) != nullptr) {
      return;
    }
  }
  if (setenv("OPENBLAS_NUM_THREADS", "1", 0) == 0) {
    execv("/proc/self/exe", argv);
  }
}

}  // namespace vyr::host
