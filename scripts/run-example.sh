#!/usr/bin/env bash
# Builds the program and runs the main job on the bundled example sign with
# the bundled configuration: tool paths, layout, router file, preview, summary.
# Everything it writes goes to build/release/example-job/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/build.sh" release
work="$here/build/release/example-job"
rm -rf "$work"  # each run starts afresh: one router file in the spool directory
ORVANE_CLI="$here/build/release/src/cli/orvane-cli" CONFIG_DIR="$here/examples/config" \
  SIGN="$here/examples/sign.svg" SPOOL_DIR="$work/spool" \
  sh "$here/examples/main-job.sh" "$work"
