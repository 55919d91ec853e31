#!/usr/bin/env bash
# Times a cold CI run the way CI's smallest machine makes it: a fresh clone of HEAD beside this
# one (so ../shared is found), no compiler cache, pinned to two processors. Installs the build's
# packages and time(1) when they are missing. Prints each step's time, and wall and CPU minutes.
#   scripts/ci-time.sh [CPU_LIST]     (default 0,1)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh time
cpus=${1:-0,1}
clone=$(mktemp -d "$(dirname "$PWD")/ci-time.XXXXXX")
notes=$(mktemp -d)
trap 'rm -rf "$clone" "$notes"' EXIT
git clone -q . "$clone"
log="$notes/run.log"
if ! CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S' -o "$notes/time" \
    taskset -c "$cpus" bash "$clone/.ci/run" >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "ci-time: the run failed" >&2
  exit 1
fi
grep -E '^ci: ' "$log" || true
grep -E 'Total Test time' "$log" || true
read -r wall user sys <"$notes/time"
tests=$(grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | grep -Eo '[0-9]+$' || true)
awk -v w="$wall" -v u="$user" -v s="$sys" -v c="$cpus" -v t="${tests:-?}" 'BEGIN {
  printf "cold CI run on processors %s: %.1f min wall, %.1f CPU-min (%.0f s user + %.0f s system), %s tests\n",
         c, w / 60, (u + s) / 60, u, s, t }'
