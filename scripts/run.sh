#!/usr/bin/env bash
# The main job: installs what is needed, builds the library and the command-line host, and
# runs it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" release >&2
"$root/build/release/tools/vyr/vyr" info
