#!/usr/bin/env bash
# Installs what the project needs (Debian packages, the pinned engine in .venv) and
# configures and builds one build tree. Idempotent: when nothing changed it only lets
# Ninja confirm that the tree is up to date.
#
# Usage: scripts/setup.sh BUILD_KIND [NINJA_TARGET...]
#   BUILD_KIND: release | asan (Address- and UndefinedBehaviorSanitizer) | tsan (ThreadSanitizer)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=versions.env
source "$root/scripts/versions.env"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_debian_packages() {
  local missing=() package
  for package in $DEBIAN_PACKAGES; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

venv="$root/.venv"

install_engine() {
  if [ -x "$venv/bin/python" ] &&
    "$venv/bin/python" -c "import importlib.metadata as m, sys; sys.exit(m.version('openvino') != '$OPENVINO_VERSION')" 2>/dev/null; then
    return 0
  fi
  echo "Installing openvino $OPENVINO_VERSION into $venv" >&2
  # Debian's interpreter, so that the environment does not depend on the user's own Python.
  /usr/bin/python3 -m venv "$venv"
  "$venv/bin/pip" install -q --disable-pip-version-check "openvino==$OPENVINO_VERSION"
}

# The Python package's build and test tools and Ray. pyproject.toml pins the same versions for
# its own build, so that `pip install .` builds with what the set-up installs.
install_python_packages() {
  local pins=("nanobind==$NANOBIND_VERSION" "scikit-build-core==$SCIKIT_BUILD_CORE_VERSION"
    "openvino==$OPENVINO_VERSION" "ray[data]==$RAY_VERSION") pin
  for pin in "${pins[@]}"; do
    if ! grep -qF "\"$pin\"" "$root/pyproject.toml"; then
      echo "pyproject.toml does not pin $pin as scripts/versions.env does" >&2
      exit 2
    fi
  done
  local check='import importlib.metadata as m, sys
sys.exit(any(m.version(n) != v for n, v in (p.split("==") for p in sys.argv[1:])))'
  if "$venv/bin/python" -c "$check" "ray==$RAY_VERSION" "nanobind==$NANOBIND_VERSION" \
    "scikit_build_core==$SCIKIT_BUILD_CORE_VERSION" "pytest==$PYTEST_VERSION" \
    "pillow==$PILLOW_VERSION" "mypy==$MYPY_VERSION" 2>/dev/null; then
    return 0
  fi
  echo "Installing Ray $RAY_VERSION, nanobind, scikit-build-core, pytest, Pillow and mypy into $venv" >&2
  "$venv/bin/pip" install -q --disable-pip-version-check "${pins[@]}" "pytest==$PYTEST_VERSION" \
    "pillow==$PILLOW_VERSION" "mypy==$MYPY_VERSION"
}

faces="$root/models/mediapipe"

# The face networks come out of the pinned MediaPipe wheel, which is downloaded but never
# installed; each file is checked against its pinned checksum before it is converted.
install_face_networks() {
  # The stamp holds the list of files converted, so that a file added to the list is extracted
  # on a machine that converted the others before.
  local stamp="$faces/.converted-from-$MEDIAPIPE_VERSION"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(printf '%s' "$MEDIAPIPE_FACE_FILES")" ] && return 0
  echo "Extracting the face networks of mediapipe $MEDIAPIPE_VERSION into $faces" >&2
  local work entry file sum
  work=$(mktemp -d)
  "$venv/bin/pip" download -q --disable-pip-version-check --no-deps --only-binary=:all: \
    --platform "$MEDIAPIPE_WHEEL_PLATFORM" --python-version "$MEDIAPIPE_WHEEL_PYTHON" \
    -d "$work" "mediapipe==$MEDIAPIPE_VERSION"
  mkdir -p "$work/tflite"
  for entry in $MEDIAPIPE_FACE_FILES; do
    file=${entry%%=*} sum=${entry#*=}
    unzip -q -o -j "$work"/mediapipe-*.whl "$file" -d "$work/tflite"
    echo "$sum  $work/tflite/$(basename "$file")" | sha256sum --check --quiet --strict ||
      { echo "checksum mismatch: $file" >&2; rm -rf "$work"; exit 1; }
  done
  unzip -q -o -j "$work"/mediapipe-*.whl "mediapipe-$MEDIAPIPE_VERSION.dist-info/LICENSE" -d "$work"
  mkdir -p "$faces"
  "$venv/bin/python" "$root/scripts/convert_face_models.py" "$work/tflite" "$faces"
  cp "$work/LICENSE" "$faces/LICENSE"
  rm -rf "$work"
  printf '%s' "$MEDIAPIPE_FACE_FILES" >"$stamp"
}

configure_and_build() {
  local kind=$1
  shift
  local build="$root/build/$kind" build_type sanitizer
  case "$kind" in
    release) build_type=Release sanitizer= ;;
    asan) build_type=RelWithDebInfo sanitizer=address,undefined ;;
    tsan) build_type=RelWithDebInfo sanitizer=thread ;;
    *) echo "unknown build kind: $kind" >&2; exit 2 ;;
  esac
  if [ ! -f "$build/build.ninja" ]; then
    local openvino_dir
    openvino_dir=$("$venv/bin/python" -c "from openvino.utils import get_cmake_path; print(get_cmake_path(), end='')")
    cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE="$build_type" \
      -DVYR_SANITIZE="$sanitizer" \
      -DOpenVINO_DIR="$openvino_dir" >/dev/null
  fi
  cmake --build "$build" -- "$@"
}

install_debian_packages
install_engine
install_python_packages
install_face_networks
configure_and_build "$@"
