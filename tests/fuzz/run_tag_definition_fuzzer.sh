#!/usr/bin/env bash
# Builds the libFuzzer target for the tag definition parser with clang (outside the g++ build
# trees) and runs it for the given number of seconds on a corpus seeded with the committed tag
# definition files. Inputs are at most 64 KiB, so an allocation above 256 MB, or a run of one
# input above 10 seconds, is reported as a finding.
#
# Usage: tests/fuzz/run_tag_definition_fuzzer.sh SECONDS
set -euo pipefail

seconds=${1:?usage: run_tag_definition_fuzzer.sh SECONDS}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work="$root/build/fuzz/tag-definition"
corpus="$work/corpus"
mkdir -p "$work" "$corpus"

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/include" -I"$root/src" -isystem /usr/include/libxml2 \
  "$root/tests/fuzz/TagDefinitionFuzzer.cpp" \
  "$root"/src/vyr/algorithms/utility/XmlAnnotations*.cpp \
  "$root"/src/vyr/algorithms/tagging/Annotation*.cpp \
  "$root"/src/vyr/independent/*.cpp \
  -lxml2 -o "$work/tag_definition_fuzzer"

cp "$root"/data/*Tags.xml "$corpus/"
printf '%s' '<!DOCTYPE root [<!ENTITY e "x">]><root xmlns="https://vyr.example.org/schemas/tagging/Annotations"><leaf name="&e;&#32;&amp;" index="0" associated="&e;"/><leaf name="x" index="2147483647" softmax-group="-1" threshold="1e40"/></root>' \
  >"$corpus/seed-entities.xml"

"$work/tag_definition_fuzzer" "$corpus" -max_total_time="$seconds" -max_len=65536 \
  -malloc_limit_mb=256 -timeout=10 -artifact_prefix="$work/" \
  -print_final_stats=1 2>&1 | tee "$work/fuzz.log"
