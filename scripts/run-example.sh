#!/usr/bin/env bash
# Builds the program and runs the main job on the bundled example sign.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/build.sh" release
"$here/build/release/src/cli/orvane-cli" --config "$here/examples/config" \
  info "$here/examples/sign.plt"
