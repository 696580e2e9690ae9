#!/usr/bin/env bash
# Fails, naming the files, when a C++ source is not formatted by the
# project's .clang-format. The formatter is pinned: another version formats
# some constructs differently.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "error: $format not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
  if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "error: not formatted ($format -i to fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "== format: ${#files[@]} files formatted"
