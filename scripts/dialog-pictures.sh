#!/usr/bin/env bash
# Takes the pictures of the desktop program's dialogs for the user guide: the
# dialog tests save each dialog as docs/images/dialog-<name>.png, drawn by
# the dialog itself (QWidget::grab) on the offscreen platform, with the
# system's fonts and Qt's own style; no window frame. Not a test.
#   scripts/dialog-pictures.sh [OUTDIR]   (after a build with the desktop program)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath "${1:-$here/docs/images}")
for name in gui_dialog_tests gui_setup_dialog_tests; do
  tests=$here/build/release/tests/$name
  [ -x "$tests" ] || { echo "error: build the dialog tests first ($tests)" >&2; exit 1; }
  QT_QPA_PLATFORM=offscreen ORVANE_DIALOG_PICTURES="$out" "$tests" -silent
done
ls "$out"/dialog-*.png
