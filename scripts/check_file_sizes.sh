#!/usr/bin/env bash
# Fails when a tracked file is larger than 5 MB: test output and build products belong in the
# build folder. Test samples under tests/ are the only large files allowed.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

limit=$((5 * 1000 * 1000))
status=0
while IFS= read -r -d '' file; do
  case "$file" in tests/*) continue ;; esac
  [ -f "$file" ] || continue
  size=$(stat -c %s "$file")
  if [ "$size" -gt "$limit" ]; then
    echo "tracked file over 5 MB: $file ($size bytes)" >&2
    status=1
  fi
done < <(git ls-files -z)
exit $status
