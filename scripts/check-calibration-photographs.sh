#!/usr/bin/env bash
# Checks that the calibration photographs of the model builder are installed as listed in
# data/calibration-photographs.tsv: each package at the listed version, each file with the
# listed SHA-256. A different version or file would change the network the builder writes.
# Photographs of packages written with a registry prefix are fetched and checked by
# scripts/fetch_calibration_photographs.py instead.
#
# Usage: scripts/check-calibration-photographs.sh [LIST]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
list=${1:-$root/data/calibration-photographs.tsv}
failures=0
while IFS=$'\t' read -r package version path split sha256; do
  case "$package" in '#'* | '' | package | *:*) continue ;; esac
  installed=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
  if [ "$installed" != "$version" ]; then
    echo "$package: version ${installed:-not installed}, listed $version ($path)" >&2
    failures=$((failures + 1))
  elif ! echo "$sha256  $path" | sha256sum --check --status 2>/dev/null; then
    echo "$path: SHA-256 differs from the list ($split)" >&2
    failures=$((failures + 1))
  fi
done <"$list"
if [ "$failures" -ne 0 ]; then
  echo "$failures calibration photographs differ from $list" >&2
  exit 1
fi
echo "every calibration photograph is installed as listed"
