#!/usr/bin/env bash
# Loads Android.bp with Debian's packaged Soong (scripts/bpcheck): unknown properties, wrong
# types, dependencies a variant cannot have, licence kinds and genrule commands, then the paths,
# the catalog's install name and folder, the library's partition and what the product installs
# as Soong computed them, required and TEST_MAPPING; zan-gt.mk included with GNU make; the
# library's sources compiled with clang under Android.bp's flags. Then, unless SELF_TEST=0, the
# tables of broken files that the check must refuse. Packages that cannot be installed fail it,
# named.
# Usage: scripts/bpcheck.sh BUILD_DIR
set -euo pipefail
build=$1
packages=(golang-go golang-android-soong-dev golang-github-google-blueprint-dev
  golang-github-golang-protobuf-1-3-dev make clang libxml2-dev android-liblog-dev)
if ! scripts/deps.sh "${packages[@]}"; then
  echo "bp-check: cannot run: the Debian packages ${packages[*]} could not all be installed" >&2
  exit 1
fi
mkdir -p "$build"
root=$(pwd)
export GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$root/$build/gocache"
(cd scripts/bpcheck && go build -o "$root/$build/bpcheck" .)
"$build/bpcheck" .
if [ "${SELF_TEST:-1}" != 0 ]; then
  (cd scripts/bpcheck && go test -count=1 .)
fi
