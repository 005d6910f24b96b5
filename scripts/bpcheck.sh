#!/usr/bin/env bash
# Loads Android.bp with Debian's packaged Soong (scripts/bpcheck): unknown properties, wrong
# types, dependencies a variant cannot have, licence kinds and genrule commands, then the paths,
# the catalog's install name and the library's partition as Soong computed them,
# required and TEST_MAPPING; then the table of broken files that the check must refuse.
# Without the Go packages it is skipped with a message, except under CI=true, where it fails.
# Usage: scripts/bpcheck.sh BUILD_DIR
set -euo pipefail
build=$1
packages=(golang-go golang-android-soong-dev golang-github-google-blueprint-dev
  golang-github-golang-protobuf-1-3-dev)
if ! scripts/deps.sh "${packages[@]}"; then
  if [ "${CI:-}" = true ]; then
    echo "Android.bp load check: the Debian packages ${packages[*]} could not be installed" >&2
    exit 1
  fi
  echo "Android.bp load check skipped: needs the Debian packages ${packages[*]}" >&2
  exit 0
fi
mkdir -p "$build"
root=$(pwd)
export GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$root/$build/gocache"
(cd scripts/bpcheck && go build -o "$root/$build/bpcheck" .)
"$build/bpcheck" .
(cd scripts/bpcheck && go test -count=1 .)
