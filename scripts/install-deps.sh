#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz and benchmark.
# Runs unattended as root (or through sudo) and does nothing when all is installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ clang lld libclang-rt-14-dev cmake ninja-build ccache pkg-config
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the engine links
  libsqlite3-dev libproj-dev proj-data libfreetype-dev libpng-dev libjpeg-dev
  zlib1g-dev libexpat1-dev librapidxml-dev libfmt-dev libpolyclipping-dev
  # outside references used by the tests (GEOS: validity and areas of polygons)
  libgeos-dev proj-bin geographiclib-tools libboost-graph-dev unicode-data expat sqlite3 libxml2-utils
  gdal-bin libgcrypt20-dev nettle-dev iso-codes libpixman-1-dev libglm-dev
  # OpenSSL's SipHash, beside the keyed hash of the memory database's content index
  openssl
  # the system calls of a child process (SQLite saves' syncs and renames)
  strace
  # data races inside SQLite, which ThreadSanitizer does not watch (Valgrind's Helgrind)
  valgrind
  # ACLs and extended attributes of saved-over files (setfacl, getfacl, setfattr)
  acl attr
  # Cairo: the path-filling peer of the rasterizer benchmark
  libcairo2-dev
  # fonts and font tools: faces for the typeface tests, fontconfig's fc-query, fonttools'
  # ttx and pyftsubset, FreeType's ftbench
  fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei fonts-urw-base35 fontconfig fonttools
  freetype2-demos
  # benchmark timing (bench/tools/ovm1_dump_bench.sh)
  hyperfine
  # images: ImageMagick, pngfix, cjpeg and djpeg, rsvg-convert, pngquant
  libpng-tools imagemagick libjpeg-turbo-progs librsvg2-bin pngquant
  # spelling of the instruction phrase tables
  hunspell hunspell-en-gb hunspell-de-de hunspell-fr hunspell-es hunspell-sv hunspell-pt-br
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
export DEBIAN_FRONTEND=noninteractive
run_as_root apt-get update -q
run_as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
