#!/usr/bin/env bash
# Starts the desktop program on the example sign under a virtual X server and
# saves a picture of its main window, for the user guide. Not a test.
#   scripts/screenshot.sh [FILE [OUT.png]]   (after a build with the desktop program)
# FILE is the design or job to open, examples/sign.svg by default.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
file=${1:-$here/examples/sign.svg}
out=${2:-$here/docs/images/main-window.png}
orvane=$here/build/release/src/gui/orvane
[ -x "$orvane" ] || { echo "error: build the desktop program first ($orvane)" >&2; exit 1; }
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# A copy: the program writes its settings back when it closes.
cp -r "$here/examples/config/." "$config/"
shot=$config/screen.png
# No window manager runs: the window sits at the top left on a black screen,
# and the black is cut away.
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  "$1" --config "$2" "$3" &
  pid=$!
  sleep 3  # start-up, the read and the first paint
  import -window root "$4"
  kill "$pid"
  wait "$pid" || true
' screenshot "$orvane" "$config" "$file" "$shot"
convert "$shot" -trim +repage "$out"
echo "picture written to $out"
