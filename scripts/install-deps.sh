#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and any packages named as
# arguments (tools a script runs). Quiet when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libplist-dev liblcms2-dev zlib1g-dev libtiff-dev libtinyxml2-dev libpng-dev
  libjpeg62-turbo-dev libjxl-dev libraw-dev
  libheif-dev libopenjp2-7-dev libopenexr-dev libgif-dev libwebp-dev
  libexempi-dev libexiv2-dev libimage-exiftool-perl
  qt6-base-dev libxcb1-dev
  desktop-file-utils
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
