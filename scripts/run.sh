#!/usr/bin/env bash
# The main job: installs what is needed, builds the library and the command-line host (and the
# modules the host loads, nothing else), installs them, puts `vyr` on the PATH through a link in
# ~/.local/bin, and rates the sample photographs with the default network, printing the table.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" release vyr >&2
# The host loads the installed library, the file its own link points at.
cmake --install "$root/build/release" >/dev/null
program="$root/build/release/tools/vyr/vyr"
# Debian's profile puts ~/.local/bin on the PATH of every new login shell once the folder exists.
mkdir -p "$HOME/.local/bin"
ln -sfn "$program" "$HOME/.local/bin/vyr"
samples=/usr/share/doc/opencv-doc/examples/data
"$program" rate \
  "$samples"/{baboon,building,butterfly,fruits,HappyFish,home,messi5,orange,apple,starry_night}.jpg
