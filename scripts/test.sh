#!/usr/bin/env bash
# Builds and runs the whole test suite: once as an optimised build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
for flavour in release asan; do
  "$here/scripts/build.sh" "$flavour"
  echo "== tests ($flavour)"
  ctest --test-dir "$here/build/$flavour" --output-on-failure --parallel "$jobs"
done
