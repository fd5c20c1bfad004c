#!/usr/bin/env bash
# The main job: installs what is needed, builds and installs the library and the command-line
# host, and rates the sample photographs with the default network, printing the table.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" release >&2
# The host loads the installed library, the file its own link points at.
cmake --install "$root/build/release" >/dev/null
samples=/usr/share/doc/opencv-doc/examples/data
"$root/build/release/tools/vyr/vyr" rate \
  "$samples"/{baboon,building,butterfly,fruits,HappyFish,home,messi5,orange,apple,starry_night}.jpg
