#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   scripts/build.sh [release|asan]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
"$here/scripts/install-deps.sh"

case "$flavour" in
  release) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    extra=(-DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

build="$here/build/$flavour"
cmake -S "$here" -B "$build" -G Ninja -DORVANE_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "$build" --parallel
