#!/usr/bin/env bash
# Builds and runs the whole test suite: the plain build, then the same suite under
# Address- and UndefinedBehaviorSanitizer, then the concurrency tests under ThreadSanitizer.
# A failing test or a sanitizer report fails the run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
sanitizer_options="halt_on_error=1:abort_on_error=0:print_stacktrace=1"
export ASAN_OPTIONS="$sanitizer_options:detect_leaks=1:suppressions=$root/tests/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp"
export UBSAN_OPTIONS="$sanitizer_options"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"

run_suite() {
  local kind=$1
  shift
  echo "== $kind: build" >&2
  "$root/scripts/setup.sh" "$kind"
  echo "== $kind: test" >&2
  ctest --test-dir "$root/build/$kind" --output-on-failure -j "$jobs" "$@"
}

# The Python package, built from the same sources as the release tree and installed into .venv,
# against the command-line host of that tree.
run_python_suite() {
  echo "== python: build and install the package" >&2
  "$root/.venv/bin/pip" install -q --disable-pip-version-check --no-build-isolation "$root"
  echo "== python: test" >&2
  (cd "$root" && VYR_BUILD_DIR="$root/build/release" \
    "$root/.venv/bin/python" -m pytest -q -p no:cacheprovider python/tests)
}

# Every shell and Python example of the README, run as a new user would in a new terminal,
# after the set-up and with the package installed (tests/readme).
run_readme_examples() {
  echo "== readme: examples" >&2
  (cd "$root" && "$root/.venv/bin/python" -m pytest -q -p no:cacheprovider tests/readme)
}

run_suite release
run_python_suite
run_readme_examples
run_suite asan -LE 'not-sanitized|concurrency|engine-threads-at-exit'
# The concurrency tests and the runs of the command-line program end with the engine's worker
# threads still running, and LeakSanitizer's tracer, which stops every thread at exit, now and
# then crashes on them ("Tracer caught signal 11"). They keep every AddressSanitizer and
# UndefinedBehaviorSanitizer check but the leak scan, and each runs once; the concurrency tests
# run again under ThreadSanitizer below.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" run_suite asan -L 'concurrency|engine-threads-at-exit'
run_suite tsan -L concurrency
