#!/usr/bin/env bash
# Kills runs of `vyr rate --db --xmp` at moments chosen by a seed, many times, and checks what
# each kill leaves: the long version of the test that the test command runs with three kills
# (VyrIncrementalRating.RunsKilledWhileWritingTheStoreAndSidecarsLeaveNothingHalfWritten).
#
# Usage: tests/crash/run_crash_test.sh [RUNS [SEED]]   (defaults: 100 kills, seed 1)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=${1:-100}
seed=${2:-1}
"$root/scripts/setup.sh" release -j5 >&2
cmake --install "$root/build/release" >/dev/null
VYR_CRASH_RUNS=$runs VYR_CRASH_SEED=$seed \
  "$root/build/release/tests/tools/vyr_incremental_program_tests" \
  --gtest_filter='*RunsKilledWhileWritingTheStoreAndSidecarsLeaveNothingHalfWritten'
