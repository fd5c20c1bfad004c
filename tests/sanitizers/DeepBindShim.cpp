// Linked into the test programs of sanitizer builds only.
//
// The engine's threading library loads its topology helper with dlopen(RTLD_DEEPBIND), which
// the sanitizer runtimes refuse outright (they abort the process). This dlopen, found before the
// sanitizer's own, drops that one flag and hands the call on; the helper then binds its symbols
// the ordinary way, which is all the tests need.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  using Dlopen = void* (*)(const char*, int);
  static const auto next = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
  return next(file, mode & ~RTLD_DEEPBIND);
}
