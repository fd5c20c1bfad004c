#!/usr/bin/env bash
# Installs the quality network's builder environment, .venv-builder, with the packages pinned
# in scripts/versions.env (BUILDER_PYTHON_PACKAGES). Idempotent: when every pinned version is
# installed it does nothing. The project's own .venv is left alone: PyTorch is large and only
# the builder needs it.
#
# Usage: scripts/setup-builder.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=versions.env
source "$root/scripts/versions.env"

venv="$root/.venv-builder"
# shellcheck disable=SC2086
set -- $BUILDER_PYTHON_PACKAGES
check='import importlib.metadata as m, sys
sys.exit(any(m.version(n) != v for n, v in (p.split("==") for p in sys.argv[1:])))'
if [ -x "$venv/bin/python" ] && "$venv/bin/python" -c "$check" "$@" 2>/dev/null; then
  exit 0
fi
echo "Installing the builder's packages into $venv" >&2
# Debian's interpreter, so that the environment does not depend on the user's own Python.
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv "$venv"
"$venv/bin/pip" install -q --disable-pip-version-check "$@"
