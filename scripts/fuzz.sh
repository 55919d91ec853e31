#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer and the sanitizers in its own build folder, then
# fuzzes each for SECONDS seconds (wall clock) on a corpus kept in BUILD/corpus/NAME and seeded
# with the target's seeds. Crashing inputs land in BUILD/artifacts/NAME, logs in BUILD/logs.
#   scripts/fuzz.sh SECONDS [NAME...]     (NAME without fuzz_; default: every target)
# OR_FUZZ_WORKERS: fuzzing processes per target (default 1); CPU time is SECONDS x workers.
# OR_FUZZ_MEMORY_MB: the most one input may allocate at once and the most the process may hold
# (libFuzzer's -malloc_limit_mb and -rss_limit_mb; default 2048): more is a finding.
# OR_FUZZ_MAX_LEN: the largest input in bytes (default 65536; longer seeds are cut, which
# keeps their headers and directories). OR_FUZZ_BUILD_DIR: the build folder (default
# build/fuzz). OR_FUZZ_BUILD_JOBS: build jobs (default all processors).
# Each target's line gives its executions and the CPU seconds they took.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [NAME...]" >&2
  exit 2
fi
seconds=$1
shift
build_dir=${OR_FUZZ_BUILD_DIR:-build/fuzz}
workers=${OR_FUZZ_WORKERS:-1}
max_len=${OR_FUZZ_MAX_LEN:-65536}
memory_mb=${OR_FUZZ_MEMORY_MB:-2048}

./scripts/install-deps.sh
# Debian 12's clang and its libFuzzer runtime.
fuzz_packages=(clang libclang-rt-14-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for file in fuzz/*.cmake; do names+=("$(basename "$file" .cmake)"); done
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DOR_SANITIZE=ON -DOR_LIBFUZZER=ON -DOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build_dir" -j "${OR_FUZZ_BUILD_JOBS:-$(nproc)}" --target "${names[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build_dir/logs"
failed=()
for name in "${names[@]}"; do
  corpus="$build_dir/corpus/$name"
  artifacts="$build_dir/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  while IFS= read -r folder; do
    [[ -n $folder && -e $folder ]] && seeds+=("$folder")
  done <"$build_dir/fuzz/$name.seeds"
  parallel=()
  [[ $workers -gt 1 ]] && parallel=(-fork="$workers")
  log="$build_dir/logs/$name.log"
  echo "== $name: ${seconds}s x $workers worker(s)"
  TIMEFORMAT="cpu_seconds: %U user + %S system"
  if { time "$build_dir/fuzz/fuzz_$name" "${parallel[@]}" -max_total_time="$seconds" \
         -max_len="$max_len" -malloc_limit_mb="$memory_mb" -rss_limit_mb="$memory_mb" \
         -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/" \
         "$corpus" "${seeds[@]}" >"$log" 2>&1; } 2>>"$log"; then
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|cpu_seconds" "$log" || true
  else
    echo "   FAILED: see $log and $artifacts"
    failed+=("$name")
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "targets that failed: ${failed[*]}"
  exit 1
fi
