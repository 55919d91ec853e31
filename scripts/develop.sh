#!/usr/bin/env bash
# Installs dependencies, builds the release program and develops the raw files given
# (by default the colour-chart sample) with the default settings.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build_dir=${OR_RELEASE_BUILD_DIR:-build/release}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
if [ $# -eq 0 ]; then
  set -- ../shared/samples/colorchart.dng
fi
exec "$build_dir/app/quillmark" "$@"
